// Test helper: each book's fields as the statistics count them, as one record per book (numbers stored as
// text read as numbers, non-finite values as missing, texts trimmed where the figures compare them), for
// tests that work the figures out plainly from them.
import { completionDates, type Book } from "../data/records/records";
import { libraryColumns } from "../stats/figures/libraryColumns";
import { perBookList, storedText } from "../stats/figures/statHelpers";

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

/**
 * The facts of every book of the list as one record per book, in list order, read from the shared
 * columns (which the figures themselves read). Shared per list: read them, never change them.
 */
export const libraryFacts: (books: readonly Book[]) => readonly Readonly<BookFacts>[] = perBookList((books) => {
  const columns = libraryColumns(books);
  const text = (texts: readonly string[], id: number) => texts[id];
  const present = (value: number) => (Number.isNaN(value) ? undefined : value);
  return books.map((book, i) => ({
    book,
    title: storedText(book.title),
    author: text(columns.authors, columns.author[i]),
    pages: columns.pages[i],
    rating: present(columns.rating[i]),
    status: text(columns.statuses, columns.status[i]),
    owned: columns.owned[i] === 1,
    format: text(columns.formats, columns.format[i]),
    genre: text(columns.genres, columns.genre[i]),
    series: text(columns.seriesNames, columns.series[i]),
    completionDates: completionDates(book),
    completions: columns.completions[i],
    readings: columns.readings[i],
    addedYear: columns.addedYear[i] === 0 ? undefined : columns.addedYear[i],
    publicationYear: present(columns.publicationYear[i]),
  }));
});
