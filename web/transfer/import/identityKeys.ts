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

function sourceKeys(book: Book): string[] {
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
  const keys = sourceKeys(book);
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

/** An author's key with the title keys wanted beside it. */
interface WantedAuthor {
  author: string;
  titles: ReadonlySet<string>;
}

/** The keys a plan will look up; a map's keys count. */
export interface WantedKeys {
  has(key: string): boolean;
  keys(): Iterable<string>;
}

/** The library's part of a plan: its index restricted to the wanted keys, and the books that index names by id. */
export interface WantedIndex {
  index: IdentityIndex;
  /** Of two books with one id, the later counts (as in a map of the whole list). */
  booksById: Map<string, Book>;
}

/**
 * The index of the books restricted to the keys that will be looked up: the same answer for every
 * wanted key as `buildIdentityIndex`, without building an entry for each key of a large library. A
 * book's title is keyed only when its author's key is wanted, and its title key is put together only
 * when that title is among the author's wanted ones; an author's text is keyed once however many books
 * carry it. The books are walked once, for the index and the books it names together.
 */
export function buildWantedIdentityIndex(books: readonly Book[], wanted: WantedKeys): WantedIndex {
  const titlesByAuthor = new Map<string, Set<string>>();
  const wantedIsbns = new Set<string>();
  let wantsSource = false;
  for (const key of wanted.keys()) {
    if (key.startsWith(titleKeyPrefix)) {
      const bar = key.lastIndexOf("|");
      const author = key.slice(bar + 1);
      const title = key.slice(titleKeyPrefix.length, bar);
      const titles = titlesByAuthor.get(author);
      if (titles) titles.add(title);
      else titlesByAuthor.set(author, new Set([title]));
    } else if (key.startsWith(isbnKeyPrefix)) wantedIsbns.add(key.slice(isbnKeyPrefix.length));
    else wantsSource = true;
  }
  // Author text as written → its wanted title keys, or null when none is wanted.
  const authorsByText = new Map<string, WantedAuthor | null>();
  const index: IdentityIndex = new Map();

  const wantedAuthorOf = (text: string): WantedAuthor | null => {
    let wantedAuthor = authorsByText.get(text);
    if (wantedAuthor === undefined) {
      const author = identityKeyText(text);
      const titles = titlesByAuthor.get(author);
      authorsByText.set(text, (wantedAuthor = titles ? { author, titles } : null));
    }
    return wantedAuthor;
  };

  /** Adds the book's wanted keys; whether it had any. */
  const indexBook = (book: Book): boolean => {
    let added = false;
    if (wantsSource && isRecord(book.sourceIds)) {
      for (const key of sourceKeys(book)) {
        if (wanted.has(key)) {
          addToIdentityIndex(index, key, book.id);
          added = true;
        }
      }
    }
    if (wantedIsbns.size > 0) {
      const isbn = normalizeIsbn(book.isbn);
      if (wantedIsbns.has(isbn)) {
        addToIdentityIndex(index, `${isbnKeyPrefix}${isbn}`, book.id);
        added = true;
      }
    }
    if (titlesByAuthor.size === 0 || typeof book.author !== "string") return added;
    const wantedAuthor = wantedAuthorOf(book.author);
    if (wantedAuthor === null) return added;
    const title = identityKeyText(book.title);
    if (!wantedAuthor.titles.has(title)) return added;
    addToIdentityIndex(index, titleKey(title, wantedAuthor.author), book.id);
    return true;
  };

  const booksById = new Map<string, Book>();
  for (const book of books) {
    // A book that carries no wanted key still replaces an earlier named book of its id.
    if (indexBook(book) || booksById.has(book.id)) booksById.set(book.id, book);
  }
  return { index, booksById };
}
