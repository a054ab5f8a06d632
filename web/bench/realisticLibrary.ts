// A generated library that looks like a reader's own, for the figures that depend on what a book holds:
// about a third as many authors as books with a few prolific ones, titles of varied length and script,
// series, reading sessions, descriptions on about 40 % of books, reviews on some, tags, manual and smart
// shelves and goals (about 0.9 KB a book as JSON). The same seed gives the same library.
import type { Book, Goal, Shelf } from "../data/records/records";
import { seeded } from "../test/seeded";

const givenNames = ["Ursula", "Frank", "Jane", "Chimamanda", "Haruki", "Olga", "Jorge", "Toni", "Italo", "Wisława", "Kazuo", "Elena", "Naguib", "Anna"];
const surnames = [
  "Le Guin",
  "Herbert",
  "Austen",
  "Tolkien",
  "van Beethoven",
  "Adichie",
  "Murakami",
  "Tokarczuk",
  "Borges",
  "Morrison",
  "Calvino",
  "Ferrante",
  "Mahfouz",
];
const otherScripts = ["Фёдор Достоевский", "Λέων Τολστόι", "村上春樹", "نجيب محفوظ", "Лев Толстой", "金庸"];
const titleWords = [
  "Silent",
  "Hidden",
  "Last",
  "Golden",
  "Broken",
  "River",
  "Garden",
  "Empire",
  "Letter",
  "Night",
  "Winter",
  "Stone",
  "House",
  "Sea",
  "Memory",
  "Light",
];
const otherTitles = ["Преступление и наказание", "Война и мир", "ノルウェイの森", "أولاد حارتنا", "Ἰλιάς", "射鵰英雄傳"];
const statuses = ["read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish"];
const formats = ["Paperback", "Hardcover", "Ebook", "Audiobook"];
const sentence =
  "A quiet story of a family by the sea, told across three generations, where every letter kept in a drawer changes what the next one believes. ";

export function realisticShelves(): Shelf[] {
  const stamp = "2024-01-01T00:00:00.000Z";
  const manual = Array.from(
    { length: 10 },
    (_, i): Shelf => ({ id: `shelf-${i}`, name: `Shelf ${i}`, order: i, kind: "manual", createdAt: stamp, updatedAt: stamp }),
  );
  const smart: Shelf[] = [
    { field: "pages", operator: "gte", value: "400" },
    { field: "rating", operator: "gte", value: "4" },
    { field: "tag", operator: "contains", value: "favourite" },
  ].map((rule, i) => ({
    id: `smart-${i}`,
    name: `Smart ${i}`,
    order: 10 + i,
    kind: "smart",
    match: "all",
    ruleGroups: [{ id: `group-${i}`, match: "all", rules: [{ id: `rule-${i}`, ...rule }] }],
    createdAt: stamp,
    updatedAt: stamp,
  }));
  return [...manual, ...smart];
}

export function realisticGoals(): Goal[] {
  const stamp = "2024-01-01T00:00:00.000Z";
  return [
    {
      id: "goal-books",
      name: "Books this year",
      metric: "books",
      target: 52,
      startDate: "2026-01-01",
      endDate: "2026-12-31",
      createdAt: stamp,
      updatedAt: stamp,
    },
    {
      id: "goal-pages",
      name: "Pages this year",
      metric: "pages",
      target: 15000,
      startDate: "2026-01-01",
      endDate: "2026-12-31",
      createdAt: stamp,
      updatedAt: stamp,
    },
  ];
}

function authorName(index: number): string {
  if (index % 17 === 5) return otherScripts[index % otherScripts.length] + (index > otherScripts.length ? ` ${index}` : "");
  return `${givenNames[index % givenNames.length]} ${surnames[(index * 7) % surnames.length]} ${index}`;
}

function titleOf(random: () => number, i: number): string {
  if (i % 23 === 7) return `${otherTitles[i % otherTitles.length]} ${i}`;
  const words = 1 + Math.floor(random() * random() * 9);
  return ["The", ...Array.from({ length: words }, () => titleWords[Math.floor(random() * titleWords.length)]), String(i)].join(" ");
}

function isoDay(random: () => number, fromYear: number, years: number): string {
  const day = new Date(Date.UTC(fromYear, 0, 1) + Math.floor(random() * years * 365) * 86_400_000);
  return day.toISOString().slice(0, 10);
}

export function realisticBooks(count: number, seed = 1): Book[] {
  const random = seeded(seed).next;
  const authorCount = Math.max(1, Math.round(count / 3));
  const shelves = realisticShelves().filter((shelf) => shelf.kind === "manual");
  return Array.from({ length: count }, (_, i): Book => {
    // A long tail: the square of a uniform pick favours the first authors, a few of whom write hundreds.
    const author = authorName(Math.floor(random() * random() * authorCount));
    const status = statuses[Math.floor(random() * statuses.length)];
    const finished = status === "read" ? Array.from({ length: random() < 0.15 ? 2 : 1 }, () => isoDay(random, 2012, 14)).sort() : [];
    const created = `${isoDay(random, 2018, 8)}T10:00:00.000Z`;
    const inSeries = random() < 0.3;
    return {
      id: `book-${i}`,
      title: titleOf(random, i),
      author,
      additionalAuthors: random() < 0.08 ? [authorName(Math.floor(random() * authorCount))] : [],
      isbn: String(9780000000000 + i),
      series: inSeries ? `Series of ${author.split(" ")[0]} ${i % 400}` : undefined,
      seriesVolume: inSeries ? String(1 + Math.floor(random() * 8)) : undefined,
      pages: random() < 0.9 ? 80 + Math.floor(random() * 700) : undefined,
      publicationYear: 1900 + Math.floor(random() * 126),
      publisher: ["Harbor House", "Penguin", "Tor", "Vintage", "Gallimard"][Math.floor(random() * 5)],
      language: random() < 0.8 ? "English" : "French",
      format: formats[Math.floor(random() * formats.length)],
      status,
      owned: random() < 0.7,
      rating: status === "read" && random() < 0.8 ? 1 + Math.floor(random() * 9) / 2 : undefined,
      genre: ["Fiction", "Science Fiction", "History", "Poetry", "Biography"][Math.floor(random() * 5)],
      shelfIds: random() < 0.6 ? [shelves[Math.floor(random() * shelves.length)].id] : [],
      tags: random() < 0.1 ? ["favourite", `tag-${i % 80}`] : [`tag-${i % 80}`],
      description: random() < 0.4 ? sentence.repeat(1 + Math.floor(random() * 5)).trim() : undefined,
      review: random() < 0.1 ? "Slow to start, then I could not put it down; the last chapter stays with me." : undefined,
      readingSessions: finished.map((day, n) => ({ id: `session-${i}-${n}`, startedAt: day, finishedAt: day, createdAt: created, updatedAt: created })),
      readDates: finished,
      dateAdded: created.slice(0, 10),
      createdAt: created,
      updatedAt: created,
    };
  });
}
