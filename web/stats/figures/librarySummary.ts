// The undated library totals, counted from completion dates and status rather than from reading events.
import type { Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { authorTallies } from "./authorTallies";
import { libraryFacts } from "./libraryFacts";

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

export function buildLibrarySummary(books: readonly Book[]): LibrarySummary {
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
  for (const facts of libraryFacts(books)) {
    if (facts.owned) ownedBooks += 1;
    if (facts.readings > 0) readBooks += 1;
    if (facts.status === "want_to_read") wantToRead += 1;
    pagesKnown += facts.pages;
    pagesRead += facts.pages * facts.readings;
    if (facts.rating !== undefined) {
      ratingSum += facts.rating;
      rated += 1;
    }
    totalReadings += facts.readings;
    rereads += Math.max(0, facts.completions - 1);
    if (facts.genre !== "") genres.add(facts.genre);
    if (facts.series !== "") series.add(facts.series);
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
  for (const { title, author, pages, completions } of libraryFacts(books)) {
    if (pages <= 0 || completions === 0) continue;
    const titleFirst = (other: BookLength) => collator.compare(title, other.title) < 0;
    if (!longest || pages > longest.pages || (pages === longest.pages && titleFirst(longest))) {
      longest = { title, author, pages };
    }
    if (!shortest || pages < shortest.pages || (pages === shortest.pages && titleFirst(shortest))) {
      shortest = { title, author, pages };
    }
  }
  return longest && shortest ? { longest, shortest } : {};
}
