// Finding records of the library that may describe the same book: shared source records, ISBN
// editions or title and author, with declared separateness honoured.
import { completionDates, finiteNumber, type Book } from "../../data/records/records";
import { toIsbn13 } from "../../data/records/isbn";
import { matchKey, sharedCollator, sourceIdText } from "../../data/records/textKeys";

export type DuplicateConfidence = "high" | "medium";

export interface DuplicateGroup {
  /** The id of the group's representative book (the first anchor that the others joined). */
  id: string;
  /** Two or more books, best record first. */
  books: Book[];
  signals: string[];
  reason: string;
  confidence: DuplicateConfidence;
  /** The books carry more than one distinct ISBN-13. */
  editionConflict: boolean;
}

export const sameIsbnSignal = "same ISBN edition";
export const sameTitleAuthorSignal = "same title and author";

const filledText = (value: unknown): boolean => typeof value === "string" && value.trim() !== "";

/** A number that is present and not 0; numeric text counts as its number. */
export function nonZeroNumber(value: unknown): boolean {
  const number = finiteNumber(value);
  return number !== undefined && number !== 0;
}

const countOf = (list: unknown, limit: number) => (Array.isArray(list) ? Math.min(list.length, limit) : 0);

/** How rich a record is (0 to 21): filled catalogue fields plus readings, tags and shelves, each capped at 3. */
export function bookCompletenessScore(book: Book): number {
  let score = 0;
  for (const field of ["isbn", "series", "publisher", "language", "format", "genre", "description", "review"] as const) {
    if (filledText(book[field])) score += 1;
  }
  if (filledText(book.coverAssetId) || filledText(book.coverUrl)) score += 1;
  if (nonZeroNumber(book.pages)) score += 1;
  if (nonZeroNumber(book.publicationYear)) score += 1;
  if (typeof book.rating === "number" && Number.isFinite(book.rating)) score += 1;
  return score + Math.min(completionDates(book).length, 3) + countOf(book.tags, 3) + countOf(book.shelfIds, 3);
}

interface BookKey {
  key: string;
  signal: string;
}

/** The keys that join a book to others, in the order they are tried. */
function keysOf(book: Book): BookKey[] {
  const keys: BookKey[] = [];
  const sourceIds = book.sourceIds;
  if (sourceIds !== null && typeof sourceIds === "object") {
    for (const [source, value] of Object.entries(sourceIds)) {
      const text = sourceIdText(value);
      if (text) keys.push({ key: `source:${source}:${text}`, signal: `same ${source} record` });
    }
  }
  const isbn = toIsbn13(book.isbn);
  if (isbn) keys.push({ key: `isbn:${isbn}`, signal: sameIsbnSignal });
  // matchKey keeps non-Latin letters, so titles and authors in other scripts are compared by their
  // own letters instead of collapsing into one empty key.
  const title = matchKey(book.title);
  const author = matchKey(book.author);
  if (title && author) keys.push({ key: `title-author:${title}|${author}`, signal: sameTitleAuthorSignal });
  return keys;
}

const ignores = (book: Book, otherId: string) => Array.isArray(book.duplicateIgnoreIds) && book.duplicateIgnoreIds.includes(otherId);

function addOnce(list: string[], entries: readonly string[]): void {
  for (const entry of entries) if (!list.includes(entry)) list.push(entry);
}

const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** Best record first: richest, then by title; the id settles full ties so the order never depends on input order. */
export function sortGroupBooks(books: readonly Book[]): Book[] {
  const collator = sharedCollator();
  return books
    .map((book) => ({ book, score: bookCompletenessScore(book) }))
    .sort(
      (a, b) =>
        b.score - a.score || collator.compare(String(a.book.title ?? ""), String(b.book.title ?? "")) || textOrder(String(a.book.id), String(b.book.id)),
    )
    .map((entry) => entry.book);
}

function describeGroup(id: string, members: Book[], signals: string[]): DuplicateGroup {
  const isbns = new Set<string>();
  for (const book of members) {
    const isbn = toIsbn13(book.isbn);
    if (isbn) isbns.add(isbn);
  }
  return {
    id,
    books: sortGroupBooks(members),
    signals: [...signals],
    reason: signals.join(" and "),
    confidence: signals.some((signal) => signal !== sameTitleAuthorSignal) ? "high" : "medium",
    editionConflict: isbns.size > 1,
  };
}

/** The duplicate groups of the books, taken in the order given; sorted high before medium, larger first, then by title. */
export function findDuplicateGroups(books: readonly Book[]): DuplicateGroup[] {
  const parent = books.map((_, index) => index);
  const signals: string[][] = books.map(() => []);
  const find = (index: number): number => {
    let root = index;
    while (parent[root] !== root) root = parent[root];
    while (parent[index] !== root) {
      const next = parent[index];
      parent[index] = root;
      index = next;
    }
    return root;
  };

  const anchors = new Map<string, number>();
  books.forEach((book, index) => {
    if (book === null || typeof book !== "object") return;
    for (const { key, signal } of keysOf(book)) {
      const anchor = anchors.get(key);
      if (anchor === undefined) {
        anchors.set(key, index);
        continue;
      }
      const anchorBook = books[anchor];
      if (ignores(anchorBook, book.id) || ignores(book, anchorBook.id)) continue;
      const anchorRoot = find(anchor);
      const bookRoot = find(index);
      addOnce(signals[anchorRoot], [signal]);
      if (anchorRoot !== bookRoot) {
        parent[bookRoot] = anchorRoot;
        addOnce(signals[anchorRoot], signals[bookRoot]);
      }
    }
  });

  const members = new Map<number, Book[]>();
  books.forEach((book, index) => {
    const root = find(index);
    const list = members.get(root);
    if (list) list.push(book);
    else members.set(root, [book]);
  });

  const collator = sharedCollator();
  const groups: DuplicateGroup[] = [];
  for (const [root, list] of members) {
    if (list.length >= 2) groups.push(describeGroup(books[root].id, list, signals[root]));
  }
  const rank = (group: DuplicateGroup) => (group.confidence === "high" ? 0 : 1);
  return groups.sort(
    (a, b) =>
      rank(a) - rank(b) ||
      b.books.length - a.books.length ||
      collator.compare(String(a.books[0].title ?? ""), String(b.books[0].title ?? "")) ||
      textOrder(String(a.books[0].id), String(b.books[0].id)),
  );
}
