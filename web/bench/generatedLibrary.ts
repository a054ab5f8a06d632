// Generated libraries of a given size for the benchmarks: varied authors, series, tags and shelves.
import type { Book, Shelf } from "../data/records/records";

const surnames = ["Le Guin", "Herbert", "Austen", "Tolkien", "van Beethoven", "Smith", "Brown", "García Márquez", "Okafor", "Tanaka"];
const statuses = ["read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish"];

export function generatedShelves(): Shelf[] {
  return Array.from({ length: 12 }, (_, i) => ({
    id: `shelf-${i}`,
    name: `Shelf ${i}`,
    order: i,
    kind: i % 4 === 0 ? "smart" : "manual",
    match: "all",
    ruleGroups:
      i % 4 === 0 ? [{ id: `g${i}`, match: "all", rules: [{ id: `r${i}`, field: "pages", operator: "gte", value: String(200 + i * 20) }] }] : undefined,
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: "2024-01-01T00:00:00.000Z",
  }));
}

export function generatedBooks(count: number): Book[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `book-${i}`,
    title: `The ${["Silent", "Hidden", "Last", "Golden", "Broken"][i % 5]} ${["River", "Garden", "Empire", "Letter"][i % 4]} ${i}`,
    author: `${["Ursula", "Frank", "Jane", "Chimamanda", "Haruki"][i % 5]} ${surnames[i % surnames.length]}`,
    additionalAuthors: [],
    isbn: String(9780000000000 + i),
    series: i % 3 === 0 ? `Series ${i % 200}` : undefined,
    seriesVolume: i % 3 === 0 ? String((i % 12) + 1) : undefined,
    pages: 100 + (i % 700),
    publisher: ["Harbor House", "Penguin", "Tor"][i % 3],
    genre: ["Fiction", "Science Fiction", "History"][i % 3],
    status: statuses[i % statuses.length],
    rating: i % 4 === 0 ? undefined : ((i % 10) + 1) / 2,
    shelfIds: [`shelf-${i % 12}`, `shelf-${(i * 7) % 12}`],
    tags: [`tag-${i % 50}`, "owned"],
    readDates: i % 2 === 0 ? [`20${10 + (i % 15)}-0${(i % 9) + 1}-1${i % 10}`] : [],
    createdAt: "2024-01-01T00:00:00.000Z",
    updatedAt: `2024-01-01T00:00:${String(i % 60).padStart(2, "0")}.000Z`,
  }));
}
