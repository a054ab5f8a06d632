// The library's filtered list: status, shelf, advanced filter and free-text search, in that order,
// then sorted.
import type { Book, Shelf } from "../../data/records/records";
import { shelfMatcher } from "../../data/shelves/shelfRules";
import { compareBooksForSort, type ColumnKey, type NamesByBook, type SortDirection } from "./librarySort";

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
  return [book.title, book.author, book.isbn, book.series, book.seriesVolume, book.publisher, book.genre, book.condition, ...tags, ...(namesByBook.get(book.id) ?? [])]
    .map(text)
    .join(" ")
    .toLowerCase();
}

export function filterLibrary(input: LibraryFilterInput): Book[] {
  const shelf = input.shelfFilter === "all" ? undefined : input.shelves.find((entry) => entry.id === input.shelfFilter);
  const onShelf = shelf ? shelfMatcher(shelf) : () => true;
  const query = input.searchText.trim().toLowerCase();
  return input.books
    .filter(
      (book) =>
        (input.statusFilter === "all" || book.status === input.statusFilter) &&
        onShelf(book) &&
        input.matchesAdvancedFilter(book) &&
        (!query || bookSearchText(book, input.namesByBook).includes(query)),
    )
    .sort((a, b) => compareBooksForSort(a, b, input.sortKey, input.sortDirection, input.namesByBook));
}

/** A random unread book of the filtered list (every page), or nothing. */
export function pickRandomBook(filtered: readonly Book[], random: () => number = Math.random): Book | undefined {
  const candidates = filtered.filter((book) => book.status !== "read");
  if (candidates.length === 0) return undefined;
  return candidates[Math.floor(random() * candidates.length)];
}
