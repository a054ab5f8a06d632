// The identity keys by which an imported book finds the library book it is: source record ids, the
// ISBN as written, and a title-and-author key that keeps letters of every script.
import type { Book } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";
import { identityKeyText, sourceIdText } from "../../data/records/textKeys";

export { identityKeyText };

/** Identity key → ids of the books that carry it. */
export type IdentityIndex = Map<string, Set<string>>;

export const sourceKeyPrefix = "source:";
export const isbnKeyPrefix = "isbn:";
export const titleKeyPrefix = "title:";

/** The text of a title or author as it appears in a title key. */
export type KeyText = (text: unknown) => string;

/**
 * The book's keys in matching order: one "source:" key per source id (compared as text), the "isbn:"
 * key, the "title:" key. A title or author without any letter or digit gives no title key, since an
 * empty key proves nothing about two books.
 */
export function identityKeys(book: Book, keyText: KeyText = identityKeyText): string[] {
  const keys = sourceAndIsbnKeys(book);
  const title = keyText(book.title);
  const author = keyText(book.author);
  if (title && author) keys.push(titleKey(title, author));
  return keys;
}

const isRecord = (value: unknown): value is object => value !== null && typeof value === "object";

/** The book's "source:" keys, in member order. */
export function sourceKeysOf(book: Book): string[] {
  const keys: string[] = [];
  const sourceIds = book.sourceIds;
  if (isRecord(sourceIds)) {
    for (const [source, value] of Object.entries(sourceIds)) {
      const id = sourceIdText(value);
      if (id !== "") keys.push(`${sourceKeyPrefix}${source}:${id}`);
    }
  }
  return keys;
}

function sourceAndIsbnKeys(book: Book): string[] {
  const keys = sourceKeysOf(book);
  const isbn = normalizeIsbn(book.isbn);
  if (isbn) keys.push(`${isbnKeyPrefix}${isbn}`);
  return keys;
}

// Key texts hold only letters, digits and blanks, so the bar parts a title key unambiguously.
const titleKey = (title: string, author: string) => `${titleKeyPrefix}${title}|${author}`;

/** `identityKeyText` remembering its answers, for texts that repeat (authors) within one plan. */
export function cachedKeyText(): KeyText {
  const known = new Map<string, string>();
  return (text) => {
    if (typeof text !== "string") return identityKeyText(text);
    let key = known.get(text);
    if (key === undefined) known.set(text, (key = identityKeyText(text)));
    return key;
  };
}

export function addToIdentityIndex(index: IdentityIndex, key: string, id: string): void {
  const ids = index.get(key);
  if (ids) ids.add(id);
  else index.set(key, new Set([id]));
}

export function buildIdentityIndex(books: readonly Book[]): IdentityIndex {
  const index: IdentityIndex = new Map();
  for (const book of books) {
    for (const key of identityKeys(book)) addToIdentityIndex(index, key, book.id);
  }
  return index;
}
