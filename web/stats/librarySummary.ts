// The undated library totals, counted from completion dates and status rather than from reading events.
import { completionDates, type Book } from "../data/records";
import { sharedCollator } from "../data/textKeys";
import { finiteNumber, pagesOf, storedText, trimmedText } from "./statHelpers";

export interface LibrarySummary {
  totalBooks: number;
  ownedBooks: number;
  readBooks: number;
  unreadBooks: number;
  wantToRead: number;
  pagesKnown: number;
  pagesRead: number;
  averageRating: number | null;
  uniqueAuthors: number;
  totalReadings: number;
  rereads: number;
  uniqueGenres: number;
  uniqueSeries: number;
}

function completionsOf(book: Book): { dates: number; readings: number } {
  const dates = completionDates(book).length;
  return { dates, readings: Math.max(dates, book.status === "read" ? 1 : 0) };
}

/** A book's completed readings: one per completion date, and at least one when it is marked read. */
export const readingsOf = (book: Book): number => completionsOf(book).readings;

function addTrimmed(into: Set<string>, value: unknown): void {
  const text = trimmedText(value);
  if (text !== "") into.add(text);
}

export function buildLibrarySummary(books: readonly Book[]): LibrarySummary {
  const authors = new Set<string>();
  const genres = new Set<string>();
  const series = new Set<string>();
  let ownedBooks = 0;
  let readBooks = 0;
  let wantToRead = 0;
  let pagesKnown = 0;
  let pagesRead = 0;
  let ratingSum = 0;
  let rated = 0;
  let totalReadings = 0;
  let rereads = 0;
  for (const book of books) {
    const { dates, readings } = completionsOf(book);
    const pages = pagesOf(book);
    const rating = finiteNumber(book.rating);
    if (book.owned === true) ownedBooks += 1;
    if (readings > 0) readBooks += 1;
    if (book.status === "want_to_read") wantToRead += 1;
    pagesKnown += pages;
    pagesRead += pages * readings;
    if (rating !== undefined) {
      ratingSum += rating;
      rated += 1;
    }
    totalReadings += readings;
    rereads += Math.max(0, dates - 1);
    addTrimmed(authors, book.author);
    addTrimmed(genres, book.genre);
    addTrimmed(series, book.series);
  }
  return {
    totalBooks: books.length,
    ownedBooks,
    readBooks,
    unreadBooks: books.length - readBooks,
    wantToRead,
    pagesKnown,
    pagesRead,
    averageRating: rated > 0 ? ratingSum / rated : null,
    uniqueAuthors: authors.size,
    totalReadings,
    rereads,
    uniqueGenres: genres.size,
    uniqueSeries: series.size,
  };
}

export interface BookLength {
  title: string;
  author: string;
  pages: number;
}

/** Empty, or the longest and the shortest of the books with a completion date and a page count. */
export interface CompletedExtremes {
  longest?: BookLength;
  shortest?: BookLength;
}

export function completedExtremes(books: readonly Book[]): CompletedExtremes {
  const collator = sharedCollator();
  let longest: BookLength | undefined;
  let shortest: BookLength | undefined;
  for (const book of books) {
    const pages = pagesOf(book);
    if (pages <= 0 || completionDates(book).length === 0) continue;
    const candidate = { title: storedText(book.title), author: storedText(book.author), pages };
    const titleOrder = (other: BookLength) => collator.compare(candidate.title, other.title);
    if (!longest || pages > longest.pages || (pages === longest.pages && titleOrder(longest) < 0)) longest = candidate;
    if (!shortest || pages < shortest.pages || (pages === shortest.pages && titleOrder(shortest) < 0)) shortest = candidate;
  }
  return longest && shortest ? { longest, shortest } : {};
}
