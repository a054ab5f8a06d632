// The figures the statistics view shows, each computed once per book list (or per book and shelf
// lists) from the statistics builders, and the number texts the view writes them with.
import { useMemo } from "react";
import { openSession, type Book, type ReadingSession, type Shelf } from "../../data/records/records";
import { shelfMembership } from "../../data/shelves/shelfRules";
import { sharedCollator } from "../../data/records/textKeys";
import { localYear } from "../../data/records/calendarDates";
import type { Clock } from "../../data/records/clock";
import { buildLibrarySummary, completedExtremes } from "../figures/librarySummary";
import {
  averageRatingByAuthor,
  bookLengthBins,
  booksAddedByYear,
  contributorCounts,
  formatBreakdown,
  genreBreakdown,
  mostReadAuthors,
  publicationDecades,
  ratingDistribution,
  seriesBreakdown,
  statusBreakdown,
} from "../figures/breakdowns";
import {
  averageRatingByYear,
  formatsRead,
  genresRead,
  monthByMonth,
  newAuthorsByYear,
  ownershipOfReads,
  pagesByYear,
  readsByMonth,
  readsByYear,
} from "../figures/readingBreakdowns";
import { buildReadingPace } from "../figures/readingPace";
import { libraryFlow } from "../figures/addedAgainstRead";
import { buildSeriesProgress } from "../series/series";
import { finiteNumber } from "../figures/statHelpers";
import type { ChartDatum } from "../figures/statHelpers";

export interface CurrentRead {
  book: Book;
  session: ReadingSession;
}

/** Every figure that depends on the books alone. */
function bookFigures(books: readonly Book[]) {
  const rated = books.filter((book) => finiteNumber(book.rating) !== undefined);
  return {
    summary: buildLibrarySummary(books),
    pace: buildReadingPace(books),
    extremes: completedExtremes(books),
    statusBreakdown: statusBreakdown(books),
    ratingDistribution: ratingDistribution(books),
    formatBreakdown: formatBreakdown(books),
    genreBreakdown: genreBreakdown(books),
    seriesBreakdown: seriesBreakdown(books),
    contributorCounts: contributorCounts(books),
    mostReadAuthors: mostReadAuthors(books),
    readsByYear: readsByYear(books),
    pagesByYear: pagesByYear(books),
    booksAddedByYear: booksAddedByYear(books),
    publicationDecades: publicationDecades(books),
    bookLengthBins: bookLengthBins(books),
    averageRatingByAuthor: averageRatingByAuthor(books),
    readsByMonth: readsByMonth(books),
    newAuthorsByYear: newAuthorsByYear(books),
    averageRatingByYear: averageRatingByYear(books),
    formatsRead: formatsRead(books),
    genresRead: genresRead(books),
    ownershipOfReads: ownershipOfReads(books),
    libraryFlow: libraryFlow(books),
    series: buildSeriesProgress(books),
    ratedBooks: rated.length,
    highlyRated: rated.filter((book) => (finiteNumber(book.rating) ?? 0) >= 4.5).length,
    reviewedBooks: books.filter((book) => typeof book.review === "string" && book.review.trim() !== "").length,
    currentlyReading: books.flatMap((book): CurrentRead[] => {
      const session = openSession(book);
      return session ? [{ book, session }] : [];
    }),
  };
}

export type BookFigures = ReturnType<typeof bookFigures>;

/** Shelves with their book counts, empty ones dropped, largest first, then by name. */
function shelfCounts(books: readonly Book[], shelves: readonly Shelf[]): ChartDatum[] {
  const { bookCounts } = shelfMembership(books, shelves);
  const collator = sharedCollator();
  return shelves
    .map((shelf) => ({ name: String(shelf.name ?? ""), value: bookCounts.get(shelf.id) ?? 0 }))
    .filter((entry) => entry.value > 0)
    .sort((a, b) => b.value - a.value || collator.compare(a.name, b.name));
}

export interface StatisticsFigures extends BookFigures {
  year: number;
  readsThisYear: number;
  pagesThisYear: number;
  months: ReturnType<typeof monthByMonth>;
  shelfMembership: ChartDatum[];
}

const valueNamed = (data: readonly ChartDatum[], name: string) => data.find((datum) => datum.name === name)?.value ?? 0;

/** The view's figures: recomputed when the books change, the shelf counts also when the shelves do. */
export function useStatisticsFigures(books: readonly Book[], shelves: readonly Shelf[], clock?: Clock): StatisticsFigures {
  const year = localYear(clock);
  const figures = useMemo(() => bookFigures(books), [books]);
  const months = useMemo(() => monthByMonth(books, year), [books, year]);
  const membership = useMemo(() => shelfCounts(books, shelves), [books, shelves]);
  return useMemo(
    () => ({
      ...figures,
      year,
      readsThisYear: valueNamed(figures.readsByYear, String(year)),
      pagesThisYear: valueNamed(figures.pagesByYear, String(year)),
      months,
      shelfMembership: membership,
    }),
    [figures, year, months, membership],
  );
}

/** A number with the locale's digit grouping. */
export { grouped } from "../../data/records/countText";

/** A share as a whole percentage. */
export const wholePercent = (part: number, whole: number) => `${Math.round((part / whole) * 100)}%`;
