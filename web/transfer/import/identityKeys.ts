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

/**
 * The book's keys in matching order: one "source:" key per source id (compared as text), the "isbn:"
 * key, the "title:" key. A title or author without any letter or digit gives no title key, since an
 * empty key proves nothing about two books.
 */
export function identityKeys(book: Book): string[] {
  const keys: string[] = [];
  const sourceIds = book.sourceIds;
  if (sourceIds !== null && typeof sourceIds === "object") {
    for (const [source, value] of Object.entries(sourceIds)) {
      const id = sourceIdText(value);
      if (id !== "") keys.push(`${sourceKeyPrefix}${source}:${id}`);
    }
  }
  const isbn = normalizeIsbn(book.isbn);
  if (isbn) keys.push(`${isbnKeyPrefix}${isbn}`);
  const title = identityKeyText(book.title);
  const author = identityKeyText(book.author);
  if (title && author) keys.push(`${titleKeyPrefix}${title}|${author}`);
  return keys;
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
