// The undated library totals, counted from completion dates and status rather than from reading events.
import type { Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { authorTallies } from "./authorTallies";
import { libraryColumns } from "./libraryColumns";
import { storedText } from "./statHelpers";
import { seriesGroups } from "../series/series";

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

/** The distinct texts of a column, the empty one left out. */
const namedCount = (texts: readonly string[]) => texts.length - (texts.includes("") ? 1 : 0);

export function buildLibrarySummary(books: readonly Book[]): LibrarySummary {
  const columns = libraryColumns(books);
  const wantToReadStatus = columns.statuses.indexOf("want_to_read");
  let ownedBooks = 0;
  let readBooks = 0;
  let wantToRead = 0;
  let pagesKnown = 0;
  let pagesRead = 0;
  let ratingSum = 0;
  let rated = 0;
  let totalReadings = 0;
  let rereads = 0;
  for (let i = 0; i < books.length; i += 1) {
    const readings = columns.readings[i];
    const pages = columns.pages[i];
    const rating = columns.rating[i];
    ownedBooks += columns.owned[i];
    if (readings > 0) readBooks += 1;
    if (columns.status[i] === wantToReadStatus) wantToRead += 1;
    pagesKnown += pages;
    pagesRead += pages * readings;
    if (!Number.isNaN(rating)) {
      ratingSum += rating;
      rated += 1;
    }
    totalReadings += readings;
    rereads += Math.max(0, columns.completions[i] - 1);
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
    uniqueAuthors: authorTallies(books).uniqueAuthors,
    totalReadings,
    rereads,
    uniqueGenres: namedCount(columns.genres),
    // The series as the Series tab groups them, so both tabs count the same series.
    uniqueSeries: seriesGroups(books).length,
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
  const columns = libraryColumns(books);
  const { pages, completions } = columns;
  const titleOf = (index: number) => storedText(books[index].title);
  /** On equal pages the title earlier in the collation wins; the one met first when they collate alike. */
  const titleFirst = (index: number, than: number) => collator.compare(titleOf(index), titleOf(than)) < 0;
  let longest = -1;
  let shortest = -1;
  for (let i = 0; i < books.length; i += 1) {
    const bookPages = pages[i];
    if (bookPages <= 0 || completions[i] === 0) continue;
    if (longest === -1 || bookPages > pages[longest] || (bookPages === pages[longest] && titleFirst(i, longest))) longest = i;
    if (shortest === -1 || bookPages < pages[shortest] || (bookPages === pages[shortest] && titleFirst(i, shortest))) shortest = i;
  }
  if (longest === -1) return {};
  const lengthOf = (index: number): BookLength => ({ title: titleOf(index), author: columns.authors[columns.author[index]], pages: pages[index] });
  return { longest: lengthOf(longest), shortest: lengthOf(shortest) };
}
