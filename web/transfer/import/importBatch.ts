// What every import reader produces: a batch of new books with the shelves their source names,
// and the notes to show before anything is applied.
import type { Book } from "../../data/records/records";
import { randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";

export type ImportSource = "goodreads" | "librarything";

export interface ImportItem {
  /** A whole new record: fresh id, no shelf ids, created and updated at the reading time. */
  book: Book;
  /** Names of the source's shelves or collections, each trimmed and not empty. */
  shelfNames: string[];
}

export interface ImportBatch {
  source: ImportSource;
  items: ImportItem[];
  warnings: string[];
}

/** The chosen file: a `File`, a `Blob`, or anything else that reads itself as text. */
export interface ChosenFile {
  text(): Promise<string>;
}

/** Where a reader takes its reading time and its record ids from; tests fix both. */
export interface ReaderSources {
  clock?: Clock;
  newId?: IdSource;
}

export function resolveSources(sources: ReaderSources = {}): { clock: Clock; newId: IdSource } {
  return { clock: sources.clock ?? systemClock, newId: sources.newId ?? randomId };
}

/** The book with every field of `optional` that has a value; fields without one stay absent. */
export function withDefinedFields(book: Book, optional: Partial<Book>): Book {
  // Readers call this for every row, so the fields are walked without building a list of entries.
  for (const field in optional) {
    const value = optional[field];
    if (value !== undefined) book[field] = value;
  }
  return book;
}
