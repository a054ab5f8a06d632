// The library's filtered list: status, shelf, advanced filter and free-text search, in that order,
// applied to the list already sorted (filtering keeps the order), so a keystroke costs one pass.
import type { Book, Shelf } from "../../data/records/records";
import { shelfMatcher } from "../../data/shelves/shelfRules";
import type { ColumnKey, NamesByBook, SortDirection } from "./librarySort";
import { sortedLibraryAfterEdit } from "./libraryOrderAfterEdit";

export interface LibraryFilterInput {
  books: readonly Book[];
  shelves: readonly Shelf[];
  statusFilter: string;
  shelfFilter: string;
  searchText: string;
  namesByBook: NamesByBook;
  sortKey: ColumnKey;
  sortDirection: SortDirection;
  /** Passes every book when there is no advanced filter. */
  matchesAdvancedFilter(book: Book): boolean;
}

const text = (value: unknown) => (typeof value === "string" ? value : value == null ? "" : String(value));

/** Every searched field joined with blanks and lower-cased, so a query may run across two fields. */
export function bookSearchText(book: Book, namesByBook: NamesByBook): string {
  const tags = Array.isArray(book.tags) ? book.tags.map(text) : [];
  return [
    book.title,
    book.author,
    book.isbn,
    book.series,
    book.seriesVolume,
    book.publisher,
    book.genre,
    book.condition,
    ...tags,
    ...(namesByBook.get(book.id) ?? []),
  ]
    .map(text)
    .join(" ")
    .toLowerCase();
}

const sameNames = (a: readonly string[] | undefined, b: readonly string[] | undefined) =>
  a === b || (a !== undefined && b !== undefined && a.length === b.length && a.every((name, i) => name === b[i]));

/** Each book's search text, kept until the book or its shelf names change. */
const searchTextByBook = new WeakMap<Book, { names: readonly string[] | undefined; text: string }>();

function cachedSearchText(book: Book, namesByBook: NamesByBook): string {
  const names = namesByBook.get(book.id);
  const known = searchTextByBook.get(book);
  if (known && sameNames(known.names, names)) return known.text;
  const text = bookSearchText(book, namesByBook);
  searchTextByBook.set(book, { names, text });
  return text;
}

/** Search texts by list position, per book list and membership map. */
const searchTextsByList = new WeakMap<readonly Book[], { length: number; namesByBook: NamesByBook; texts: string[] }>();

function listSearchTexts(books: readonly Book[], namesByBook: NamesByBook): string[] {
  const known = searchTextsByList.get(books);
  if (known && known.length === books.length && known.namesByBook === namesByBook) return known.texts;
  const texts = books.map((book) => cachedSearchText(book, namesByBook));
  searchTextsByList.set(books, { length: books.length, namesByBook, texts });
  return texts;
}

export function filterLibrary(input: LibraryFilterInput): Book[] {
  const shelf = input.shelfFilter === "all" ? undefined : input.shelves.find((entry) => entry.id === input.shelfFilter);
  const onShelf = shelf ? shelfMatcher(shelf) : undefined;
  const query = input.searchText.trim().toLowerCase();
  const sorted = sortedLibraryAfterEdit(input.books, input.sortKey, input.sortDirection, input.namesByBook);
  const texts = query ? listSearchTexts(input.books, input.namesByBook) : undefined;
  const listed: Book[] = [];
  for (let position = 0; position < sorted.indices.length; position += 1) {
    const book = sorted.books[position];
    if (input.statusFilter !== "all" && book.status !== input.statusFilter) continue;
    if (onShelf && !onShelf(book)) continue;
    if (!input.matchesAdvancedFilter(book)) continue;
    if (texts && !texts[sorted.indices[position]].includes(query)) continue;
    listed.push(book);
  }
  return listed;
}

/** A random unread book of the filtered list (every page), or nothing. */
export function pickRandomBook(filtered: readonly Book[], random: () => number = Math.random): Book | undefined {
  const candidates = filtered.filter((book) => book.status !== "read");
  if (candidates.length === 0) return undefined;
  return candidates[Math.floor(random() * candidates.length)];
}
