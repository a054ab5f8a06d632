// Each book's fields as the statistics count them, read once per book list: numbers stored as text
// read as numbers, non-finite values as missing, texts trimmed where the figures compare them.
import { completionDates, type Book } from "../../data/records/records";
import { finiteNumber, perBookList, storedText, trimmedText, yearOf } from "./statHelpers";

export interface BookFacts {
  book: Book;
  title: string;
  /** The primary author as stored. */
  author: string;
  /** The page count, 0 when the book has none. */
  pages: number;
  rating: number | undefined;
  status: string;
  owned: boolean;
  /** The trimmed format, empty when blank. */
  format: string;
  /** The trimmed genre, empty when blank. */
  genre: string;
  /** The trimmed series, empty when blank. */
  series: string;
  /** The distinct completion dates in order. */
  completionDates: readonly string[];
  /** Number of distinct completion dates. */
  completions: number;
  /** Completions, and at least one when the status is "read". */
  readings: number;
  addedYear: number | undefined;
  publicationYear: number | undefined;
}

const readingsFrom = (status: unknown, completions: number) => Math.max(completions, status === "read" ? 1 : 0);

/** A book's completed readings: one per completion date, and at least one when it is marked read. */
export const readingsOf = (book: Book): number => readingsFrom(book.status, completionDates(book).length);

function factsOf(book: Book): BookFacts {
  const dates = completionDates(book);
  const completions = dates.length;
  return {
    book,
    title: storedText(book.title),
    author: storedText(book.author),
    pages: finiteNumber(book.pages) ?? 0,
    rating: finiteNumber(book.rating),
    status: storedText(book.status),
    owned: book.owned === true,
    format: trimmedText(book.format),
    genre: trimmedText(book.genre),
    series: trimmedText(book.series),
    completionDates: dates,
    completions,
    readings: readingsFrom(book.status, completions),
    addedYear: yearOf(book.dateAdded),
    publicationYear: finiteNumber(book.publicationYear),
  };
}

/**
 * The facts of every book of the list, in list order. Shared by all builders called for the same
 * list, so each field is read and converted once: read it, never change it.
 */
export const libraryFacts: (books: readonly Book[]) => readonly Readonly<BookFacts>[] = perBookList((books) =>
  books.map(factsOf),
);
