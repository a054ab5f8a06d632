// The figures the statistics view shows, each computed when a tab first reads it and kept per book
// list (or per book and shelf lists), and the number texts the view writes them with.
import { useMemo } from "react";
import { type Book, type ReadingSession, type Shelf } from "../../data/records/records";
import { shelfMatcher } from "../../data/shelves/shelfRules";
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
import { perBookList } from "../figures/statHelpers";
import { libraryColumns } from "../figures/libraryColumns";
import { pageRows } from "../figures/bookRows";
import { RowAnswers } from "../figures/rowAnswers";
import type { ChartDatum } from "../figures/statHelpers";

export interface CurrentRead {
  book: Book;
  session: ReadingSession;
}

/** The author rankings are shown as their first 15 entries at most (charts and cards alike). */
const shownRankingLength = 15;

/** The view's own counts of rated, highly rated and reviewed books, and the books being read. */
const viewCounts = perBookList((books: readonly Book[]) => {
  const columns = libraryColumns(books);
  const { rating: ratings, reviewed, withUnfinished, openSessions } = columns;
  let ratedBooks = 0;
  let highlyRated = 0;
  let reviewedBooks = 0;
  for (let i = 0; i < books.length; i += 1) {
    const rating = ratings[i];
    if (!Number.isNaN(rating)) {
      ratedBooks += 1;
      if (rating >= 4.5) highlyRated += 1;
    }
    reviewedBooks += reviewed[i];
  }
  const currentlyReading = withUnfinished.map((index, i): CurrentRead => ({ book: books[index], session: openSessions[i] }));
  return { ratedBooks, highlyRated, reviewedBooks, currentlyReading };
});

/** Every figure that depends on the books alone, each worked out by its own builder. */
const bookFigureBuilders = {
  summary: buildLibrarySummary,
  pace: buildReadingPace,
  extremes: completedExtremes,
  statusBreakdown,
  ratingDistribution,
  formatBreakdown,
  genreBreakdown,
  seriesBreakdown,
  contributorCounts: (books: readonly Book[]) => contributorCounts(books, shownRankingLength),
  mostReadAuthors: (books: readonly Book[]) => mostReadAuthors(books, shownRankingLength),
  readsByYear,
  pagesByYear,
  booksAddedByYear,
  publicationDecades,
  bookLengthBins,
  averageRatingByAuthor: (books: readonly Book[]) => averageRatingByAuthor(books, shownRankingLength),
  readsByMonth,
  newAuthorsByYear,
  averageRatingByYear,
  formatsRead,
  genresRead,
  ownershipOfReads,
  libraryFlow,
  series: buildSeriesProgress,
  ratedBooks: (books: readonly Book[]) => viewCounts(books).ratedBooks,
  highlyRated: (books: readonly Book[]) => viewCounts(books).highlyRated,
  reviewedBooks: (books: readonly Book[]) => viewCounts(books).reviewedBooks,
  currentlyReading: (books: readonly Book[]) => viewCounts(books).currentlyReading,
};

export type BookFigures = { readonly [Name in keyof typeof bookFigureBuilders]: ReturnType<(typeof bookFigureBuilders)[Name]> };

/**
 * An object whose fields are worked out when first read and kept: a tab reads only the figures it
 * shows, so opening the view costs the open tab's figures alone.
 */
function lazyFields<T extends object>(builders: { [Name in keyof T]: () => T[Name] }): T {
  const fields = {} as T;
  for (const name of Object.keys(builders) as (keyof T)[]) {
    Object.defineProperty(fields, name, {
      enumerable: true,
      configurable: true,
      get() {
        const value = builders[name]();
        Object.defineProperty(fields, name, { value, enumerable: true });
        return value;
      },
    });
  }
  return fields;
}

/** The book figures of a list, kept with the list, so showing the view again reuses what it worked out. */
const bookFigures = perBookList(
  (books: readonly Book[]): BookFigures =>
    lazyFields(
      Object.fromEntries(Object.entries(bookFigureBuilders).map(([name, build]) => [name, () => (build as (books: readonly Book[]) => unknown)(books)])) as {
        [Name in keyof BookFigures]: () => BookFigures[Name];
      },
    ),
);

/** Per shelf record: which books are on it, asked once per book (shelves, like books, are values). */
const shelfAnswers = new WeakMap<Shelf, RowAnswers>();

function answersOf(shelf: Shelf): RowAnswers {
  let answers = shelfAnswers.get(shelf);
  if (!answers) {
    answers = new RowAnswers(shelfMatcher(shelf));
    shelfAnswers.set(shelf, answers);
  }
  return answers;
}

/** The books on each shelf, in one pass over the books for all shelves. */
function booksOnShelves(books: readonly Book[], shelves: readonly Shelf[]): Int32Array {
  const columns = libraryColumns(books);
  const memos = shelves.map(answersOf);
  // The next list is likely shown with the same shelves: its new books are asked as they are read.
  pageRows.askOfNewRows(memos);
  const known = memos.map((memo) => memo.prepare(columns));
  const counts = new Int32Array(shelves.length);
  for (let i = 0; i < books.length; i += 1) {
    for (let shelf = 0; shelf < memos.length; shelf += 1) if (memos[shelf].answerAt(columns, known[shelf], i)) counts[shelf] += 1;
  }
  return counts;
}

/** Shelves with their book counts, empty ones dropped, largest first, then by name. */
function shelfCounts(books: readonly Book[], shelves: readonly Shelf[]): ChartDatum[] {
  const collator = sharedCollator();
  const counts = booksOnShelves(books, shelves);
  return shelves
    .map((shelf, index) => ({ name: String(shelf.name ?? ""), value: counts[index] }))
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

/** The view's figures for these books, shelves and year; each is worked out when a tab first reads it. */
export function statisticsFigures(books: readonly Book[], shelves: readonly Shelf[], year: number): StatisticsFigures {
  const figures = bookFigures(books);
  const delegated = Object.fromEntries(Object.keys(bookFigureBuilders).map((name) => [name, () => figures[name as keyof BookFigures]]));
  return lazyFields<StatisticsFigures>({
    ...(delegated as { [Name in keyof BookFigures]: () => BookFigures[Name] }),
    year: () => year,
    readsThisYear: () => valueNamed(figures.readsByYear, String(year)),
    pagesThisYear: () => valueNamed(figures.pagesByYear, String(year)),
    months: () => monthByMonth(books, year),
    shelfMembership: () => shelfCounts(books, shelves),
  });
}

/** The view's figures: a new set when the books, the shelves or the year change. */
export function useStatisticsFigures(books: readonly Book[], shelves: readonly Shelf[], clock?: Clock): StatisticsFigures {
  const year = localYear(clock);
  return useMemo(() => statisticsFigures(books, shelves, year), [books, shelves, year]);
}

/** A number with the locale's digit grouping. */
export { grouped } from "../../data/records/countText";

/** A share as a whole percentage. */
export const wholePercent = (part: number, whole: number) => `${Math.round((part / whole) * 100)}%`;
