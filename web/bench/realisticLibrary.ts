// A generated library shaped like a real one, for the flow benchmarks: about a third as many authors
// as books with a few prolific ones, titles of varied length and script, series, reading sessions,
// descriptions on 40 % of books and reviews on some, tags, manual and smart shelves, goals; about
// 0.9 KB a book as stored. Seeded, so every run writes the same library.
import type { Book, Goal, ReadingSession, Shelf } from "../data/records/records";
import { seeded } from "../test/seeded";

const words = ["silent", "river", "garden", "empire", "letter", "winter", "house", "stone", "night", "glass", "salt", "crown", "harbour", "forest", "machine", "daughter", "memory", "island", "fire", "star"];
const scripts = [
  ["Война", "и", "мир", "Тихий", "Дон", "Мастер"],
  ["ノルウェイの", "森", "海辺の", "カフカ"],
  ["Η", "Οδύσσεια", "Ιλιάδα", "Ζορμπάς"],
  ["Cien", "años", "de", "soledad", "Crónica", "García"],
];
const givenNames = ["Ursula", "Frank", "Jane", "Chimamanda", "Haruki", "Fyodor", "Toni", "Italo", "Orhan", "Wisława", "Olga", "Kazuo", "Elena", "Jorge", "Zadie"];
const surnames = ["Le Guin", "Herbert", "Austen", "Adichie", "Murakami", "Dostoevsky", "Morrison", "Calvino", "Pamuk", "Szymborska", "Tokarczuk", "Ishiguro", "Ferrante", "Borges", "Smith", "van der Berg", "O'Neill", "Nguyen"];
const statuses = ["read", "read", "read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish"];
const sentences = [
  "A quiet story of a family that keeps its secrets through three generations.",
  "<p>An <b>award-winning</b> novel about memory, loss and the long road home.</p>",
  "The second book of the cycle picks up where the first left off, in the harbour city.",
  "Told in letters, it follows two friends across a war and the years after it.",
  "A sweeping history of the salt trade, from the first mines to the modern table.",
];

function pick<T>(random: () => number, list: readonly T[]): T {
  return list[Math.floor(random() * list.length)];
}

function titleOf(random: () => number, i: number): string {
  if (i % 17 === 0) return Array.from({ length: 2 + Math.floor(random() * 3) }, () => pick(random, pick(random, scripts))).join(" ");
  const length = 1 + Math.floor(random() * random() * 7);
  const text = Array.from({ length }, () => pick(random, words)).join(" ");
  return text[0].toUpperCase() + text.slice(1);
}

/** Author `n` of `count`: a long tail, with the first few writing many books. */
function authorIndex(random: () => number, count: number): number {
  return random() < 0.15 ? Math.floor(random() * Math.min(20, count)) : Math.floor(random() * count);
}

const authorName = (n: number) => `${givenNames[n % givenNames.length]} ${surnames[Math.floor(n / givenNames.length) % surnames.length]}${n >= givenNames.length * surnames.length ? ` ${Math.floor(n / (givenNames.length * surnames.length))}` : ""}`;

const isoDay = (day: number) => new Date(Date.UTC(2010, 0, 1) + day * 86_400_000).toISOString().slice(0, 10);

function sessionsOf(random: () => number, id: string, status: string): ReadingSession[] {
  if (status !== "read" && status !== "currently_reading") return [];
  const count = random() < 0.3 ? 2 : 1;
  return Array.from({ length: count }, (_, n) => {
    const start = Math.floor(random() * 5000);
    const finished = status === "read" || n < count - 1;
    return {
      id: `${id}-session-${n}`,
      startedAt: isoDay(start),
      finishedAt: finished ? isoDay(start + 3 + Math.floor(random() * 40)) : undefined,
      progressPages: finished ? undefined : Math.floor(random() * 300),
      notes: random() < 0.2 ? "Read on the train, a chapter a day." : undefined,
      createdAt: `${isoDay(start)}T09:00:00.000Z`,
      updatedAt: `${isoDay(start)}T09:00:00.000Z`,
    };
  });
}

export const realisticShelves = (): Shelf[] => [
  ...Array.from({ length: 15 }, (_, i): Shelf => ({ id: `shelf-${i}`, name: `Shelf ${i}`, order: i, kind: "manual", createdAt: "2023-01-01T00:00:00.000Z", updatedAt: "2023-01-01T00:00:00.000Z" })),
  {
    id: "smart-long",
    name: "Long reads",
    order: 15,
    kind: "smart",
    match: "all",
    ruleGroups: [{ id: "g1", match: "all", rules: [{ id: "r1", field: "pages", operator: "gte", value: "500" }] }],
    createdAt: "2023-01-01T00:00:00.000Z",
    updatedAt: "2023-01-01T00:00:00.000Z",
  },
  {
    id: "smart-favourites",
    name: "Favourites",
    order: 16,
    kind: "smart",
    match: "any",
    ruleGroups: [{ id: "g2", match: "any", rules: [{ id: "r2", field: "rating", operator: "gte", value: "4.5" }, { id: "r3", field: "tag", operator: "contains", value: "favourite" }] }],
    createdAt: "2023-01-01T00:00:00.000Z",
    updatedAt: "2023-01-01T00:00:00.000Z",
  },
];

export const realisticGoals = (): Goal[] =>
  [2022, 2023, 2024, 2025].map((year) => ({
    id: `goal-${year}`,
    name: `Read in ${year}`,
    metric: year % 2 === 0 ? "books" : "pages",
    target: year % 2 === 0 ? 40 : 12_000,
    startDate: `${year}-01-01`,
    endDate: `${year}-12-31`,
    createdAt: `${year}-01-01T00:00:00.000Z`,
    updatedAt: `${year}-01-01T00:00:00.000Z`,
  }));

export function realisticBooks(count: number, seed = 1): Book[] {
  const random = seeded(seed).next;
  const authors = Math.max(1, Math.round(count / 3));
  return Array.from({ length: count }, (_, i) => {
    const id = `book-${i}`;
    const status = pick(random, statuses);
    const sessions = sessionsOf(random, id, status);
    const author = authorName(authorIndex(random, authors));
    const inSeries = random() < 0.25;
    const added = Math.floor(random() * 5000);
    return {
      id,
      title: titleOf(random, i),
      author,
      additionalAuthors: random() < 0.08 ? [authorName(authorIndex(random, authors))] : [],
      isbn: random() < 0.85 ? String(9780000000000 + i * 7) : undefined,
      series: inSeries ? `The ${pick(random, words)} cycle ${i % 400}` : undefined,
      seriesVolume: inSeries ? String(1 + Math.floor(random() * 9)) : undefined,
      pages: random() < 0.9 ? 80 + Math.floor(random() * 800) : undefined,
      publicationYear: 1850 + Math.floor(random() * 175),
      publisher: pick(random, ["Harbor House", "Penguin", "Tor", "Faber", "Gallimard", "Shinchosha"]),
      language: pick(random, ["en", "en", "en", "fr", "ja", "ru", "es"]),
      format: pick(random, ["paperback", "hardcover", "ebook"]),
      status,
      owned: random() < 0.6,
      rating: status === "read" && random() < 0.7 ? Math.ceil(random() * 10) / 2 : undefined,
      shelfIds: random() < 0.7 ? [`shelf-${Math.floor(random() * 15)}`] : [],
      genre: pick(random, ["Fiction", "Science Fiction", "History", "Poetry", "Fantasy", "Biography"]),
      tags: Array.from({ length: Math.floor(random() * 4) }, () => `tag-${Math.floor(random() * random() * 120)}`),
      description: random() < 0.4 ? Array.from({ length: 4 + Math.floor(random() * 4) }, () => pick(random, sentences)).join(" ") : undefined,
      review: status === "read" && random() < 0.25 ? `${pick(random, sentences)} I liked the ending less than the start, and the middle chapters dragged; still, the characters stayed with me for weeks after I closed it.` : undefined,
      notes: random() < 0.15 ? "Lent to a friend once; the spine is cracked at chapter nine." : undefined,
      coverUrl: random() < 0.5 ? `https://covers.example.org/b/isbn/${9780000000000 + i * 7}-L.jpg` : undefined,
      metadataSource: random() < 0.6 ? "openlibrary" : undefined,
      metadataWorkId: random() < 0.6 ? `OL${1000000 + i}W` : undefined,
      metadataEditionId: random() < 0.5 ? `OL${2000000 + i}M` : undefined,
      sourceIds: random() < 0.3 ? { goodreads: String(100000 + i) } : undefined,
      dateAdded: isoDay(added),
      readingSessions: sessions,
      readDates: sessions.flatMap((session) => (session.finishedAt ? [session.finishedAt] : [])),
      createdAt: `${isoDay(added)}T12:00:00.000Z`,
      updatedAt: `${isoDay(added + Math.floor(random() * 300))}T12:00:00.000Z`,
    };
  });
}
