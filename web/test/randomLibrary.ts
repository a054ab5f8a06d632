// Generated libraries and random sequences of changes to them, for the tests that hold a kept order,
// a cache or an incremental update against a cold computation: texts of every script, texts the
// collator finds equal, missing values of every kind, numbers as text, non-finite numbers.
import type { Book, ReadingSession, Shelf } from "../data/records/records";
import { makeBook, makeShelf } from "./fixtures";

/** A small deterministic source, so every run checks the same libraries. */
export function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

/** Texts of every script, case and accent variants, digit runs, and texts that sort after "u". */
const texts = [
  "Dune",
  "dune",
  "DUNE",
  "Émile",
  "Emile",
  "emile",
  "Book 2",
  "Book 10",
  "book 2",
  "Alpha",
  "alpha",
  "Ærø",
  "Øresund",
  "straße",
  "strasse",
  "undefined",
  "Undefined",
  "null",
  "Wolf Hall",
  "Xenogenesis",
  "Zeta",
  "zeta",
  "Ωmega",
  "ωmega",
  "Лев Толстой",
  "лев толстой",
  "Ёлка",
  "村上 春樹",
  "三体",
  "ألف ليلة",
  "שלום",
  "हिन्दी",
  "ภาษาไทย",
  "한국어",
  "📚 Stack",
  "  padded  ",
  "a\u0301",
  "á",
  "1984",
  "10",
  "2",
  "-",
  "#3",
];
const authors = [
  "Ursula K. Le Guin",
  "ursula k. le guin",
  "Ludwig van Beethoven",
  "Martin Luther King Jr.",
  "Tolkien, J. R. R.",
  "Plato",
  "John Smith III",
  "De Gaulle",
  "Émile Zola",
  "E\u0301mile Zola",
  "Zola, Émile",
  "Лев Толстой",
  "村上 春樹",
  "Yaa Gyasi",
  "Zadie Smith",
];
const statuses = ["read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish", "unknown-status", ""];
const dates = ["2021-03-04", "2021-03-05", "2022-12-31", "2023-02-29", "2024-02-29", "2024-07-01", "soon", "2020-01-01T08:00:00.000Z", ""];
/** Missing in every form a stored record can carry it. */
const missing = [undefined, null, "", Number.NaN] as const;

export interface Generator {
  random: () => number;
  pick<T>(list: readonly T[]): T;
  /** A value from `list`, or (with the share given) one of the missing forms. */
  maybe<T>(list: readonly T[], share?: number): T | (typeof missing)[number];
  text(): string;
}

export function generator(seed: number): Generator {
  const random = randomSource(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  return {
    random,
    pick,
    maybe: (list, share = 0.3) => (random() < share ? pick(missing) : pick(list)),
    text: () => (random() < 0.3 ? `${pick(texts)} ${Math.floor(random() * 12)}` : pick(texts)),
  };
}

const shelfIds = ["m1", "m2", "m3", "gone"];

function sessions(g: Generator, id: string): ReadingSession[] | undefined {
  if (g.random() < 0.6) return undefined;
  return Array.from({ length: Math.floor(g.random() * 3) }, (_, s) => ({
    id: `${id}-s${s}`,
    ...(g.random() < 0.7 ? { startedAt: g.pick(dates) } : {}),
    ...(g.random() < 0.6 ? { finishedAt: g.pick(dates) } : {}),
    createdAt: "",
    updatedAt: "",
  }));
}

/** One field of a book given a fresh random value (a missing one among them). */
const fieldValues: Record<string, (g: Generator, id: string) => unknown> = {
  title: (g) => (g.random() < 0.1 ? g.pick(["", "   "]) : g.text()),
  author: (g) => g.maybe(authors, 0.15),
  additionalAuthors: (g) => (g.random() < 0.25 ? [g.pick(authors)] : []),
  series: (g) => g.maybe([...texts.slice(0, 12), "Wolf Hall", "Xenogenesis", "Zeta", "Ωmega", "三体", "Лев"], 0.4),
  seriesVolume: (g) => g.maybe(["1", "2", "10", "2.5", "1-3", "#4", "1 & 2", "III", " 7 "]),
  status: (g) => g.pick(statuses),
  rating: (g) => g.pick([undefined, null, 0, 1, 2.5, 4, 4, 5, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, "4", "2.5", ""]),
  pages: (g) => g.pick([undefined, null, 0, 120, 120, 350, 999, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY, Number.NaN, "120", "80", ""]),
  publicationYear: (g) => g.pick([undefined, 1851, 1999, 2024, "1984", Number.NaN]),
  format: (g) => g.maybe(["Paperback", "paperback", " Paperback ", "eBook", "Hardcover", "Audiobook"]),
  genre: (g) => g.maybe(["Fantasy", " fantasy", "History", "Научная фантастика", "推理"]),
  publisher: (g) => g.maybe(["Tor", "Penguin", "Gallimard"]),
  condition: (g) => g.maybe(["Good", "Fine"], 0.6),
  isbn: (g, id) => g.maybe([`978${id.length}`, "9780441013593", "0-441-01359-7"], 0.5),
  owned: (g) => g.pick([true, false, undefined, "yes"]),
  tags: (g) => (g.random() < 0.4 ? [g.pick(["classic", "Classic", "Sci-Fi", "gift", "подарок"])] : []),
  shelfIds: (g) => shelfIds.filter(() => g.random() < 0.25),
  readDates: (g) => (g.random() < 0.4 ? [g.pick(dates), g.pick(dates)].slice(0, 1 + Math.floor(g.random() * 2)) : []),
  readingSessions: (g, id) => sessions(g, id),
  dateAdded: (g) => g.maybe(dates),
  review: (g) => g.maybe(["Loved it", "  "], 0.7),
  seriesMetadata: (g) =>
    g.random() < 0.9
      ? undefined
      : {
          provider: "test",
          id: "sm",
          name: g.pick(["Saga", "saga", "Wolf Hall"]),
          books: [
            { providerId: "p1", title: "Dune", position: "1" },
            { providerId: "p2", title: "Book 2", position: "2" },
          ],
          totalBooks: 3,
        },
  seriesCompletionOverride: (g) =>
    g.random() < 0.93
      ? undefined
      : { expectedCount: g.pick([2, 5, undefined]), includedProviderIds: [], excludedProviderIds: [], updatedAt: "2024-01-01T00:00:00.000Z" },
};
export const bookFields = Object.keys(fieldValues);

/** A book with every field drawn afresh; absent fields are left out, as a stored record has them. */
export function generatedBook(g: Generator, id: string): Book {
  const fields = Object.fromEntries(bookFields.map((field) => [field, fieldValues[field](g, id)]).filter(([, value]) => value !== undefined));
  return makeBook({ id, ...fields });
}

export function generatedLibrary(g: Generator, count: number): Book[] {
  return Array.from({ length: count }, (_, i) => generatedBook(g, `b${i}`));
}

/** A copy of the book with a few fields drawn afresh. */
export function editedBook(g: Generator, book: Book): Book {
  const edited: Record<string, unknown> = { ...book };
  for (let n = 1 + Math.floor(g.random() * 3); n > 0; n -= 1) {
    const field = g.pick(bookFields);
    const value = fieldValues[field](g, book.id);
    if (value === undefined) delete edited[field];
    else edited[field] = value;
  }
  return edited as Book;
}

let added = 0;

/**
 * One change as the library state makes it, as a new list: books added at the end (some copying a
 * listed book's texts), edited in place, deleted, or the same books read again as new objects.
 */
export function changedLibrary(g: Generator, books: readonly Book[]): Book[] {
  const roll = g.random();
  if (roll < 0.35 || books.length === 0) {
    const fresh = Array.from({ length: 1 + Math.floor(g.random() * 3) }, () => {
      added += 1;
      const book = generatedBook(g, `new-${added}`);
      return g.random() < 0.3 && books.length > 0 ? { ...g.pick(books), id: book.id } : book;
    });
    return [...books, ...fresh];
  }
  if (roll < 0.75) {
    const edits = new Set(Array.from({ length: 1 + Math.floor(g.random() * 4) }, () => Math.floor(g.random() * books.length)));
    return books.map((book, i) => (edits.has(i) ? editedBook(g, book) : book));
  }
  if (roll < 0.93) {
    const gone = new Set(Array.from({ length: 1 + Math.floor(g.random() * 3) }, () => Math.floor(g.random() * books.length)));
    return books.filter((_, i) => !gone.has(i));
  }
  return books.map((book) => structuredClone(book));
}

/** Manual shelves with names of every script, and smart shelves over texts, numbers and dates. */
export function generatedShelves(g: Generator): Shelf[] {
  const name = () => g.pick(["Wishlist", "wishlist", "Keep", "Ärger", "Zeta", "Полка", "本棚", "Sci-fi", "undefined"]);
  const rule = () =>
    g.pick([
      { id: "r", field: "genre", operator: "equals", value: "fantasy" },
      { id: "r", field: "pages", operator: "gte", value: "300" },
      { id: "r", field: "title", operator: "contains", value: "e" },
      { id: "r", field: "status", operator: "equals", value: "read" },
      { id: "r", field: "rating", operator: "gte", value: "4" },
      { id: "r", field: "tag", operator: "contains", value: "classic" },
      { id: "r", field: "series", operator: "equals", value: "dune" },
    ]);
  const manual = shelfIds.slice(0, 3).map((id, order) => makeShelf({ id, name: `${name()} ${id}`, order }));
  const smart = Array.from({ length: 2 }, (_, i) =>
    makeShelf({
      id: `smart-${i}`,
      name: `${name()} smart ${i}`,
      kind: "smart",
      order: 3 + i,
      match: g.pick(["all", "any"]),
      ruleGroups: [{ id: "g", match: g.pick(["all", "any"]), rules: [rule(), rule()] }],
    }),
  );
  return [...manual, ...smart];
}

/** The shelves with one renamed (to a name of any script), as the shelf manager writes it. */
export function renamedShelves(g: Generator, shelves: readonly Shelf[]): Shelf[] {
  const at = Math.floor(g.random() * shelves.length);
  return shelves.map((shelf, i) => (i === at ? { ...shelf, name: `${g.text()} ${i}` } : shelf));
}
