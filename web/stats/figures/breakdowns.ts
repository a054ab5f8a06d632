// Chart breakdowns of the library's books themselves: status, ratings, formats, genres, series,
// authors, additions, publication decades and lengths. Reading counts here come from completion dates.
import { statusLabels, type Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { libraryFacts, type BookFacts } from "./libraryFacts";
import { authorTallies } from "./authorTallies";
import { addCount, firstInOrder, rankCounts, yearSeries, type ChartDatum } from "./statHelpers";

/** The format a book is counted under. */
export const formatLabel = (facts: BookFacts): string => facts.format || "Unknown";

/** The genre a book is counted under. */
export const genreLabel = (facts: BookFacts): string => facts.genre || "Unspecified";

function statusLabel(status: string): string {
  if (status.trim() === "") return "Unknown";
  return Object.hasOwn(statusLabels, status) ? statusLabels[status as keyof typeof statusLabels] : status;
}

/** Books per status, in the order in which each status first occurs; an unknown status shows its own value. */
export function statusBreakdown(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<string, number>();
  for (const { status } of libraryFacts(books)) addCount(counts, statusLabel(status));
  return [...counts].map(([name, value]) => ({ name, value }));
}

const ratingBinLabels = Array.from({ length: 10 }, (_, index) => `${(index + 1) / 2}★`);

/** Rated books (above 0) in ten half-star bins, 0.5★ to 5★, empty bins included. */
export function ratingDistribution(books: readonly Book[]): ChartDatum[] {
  const bins = ratingBinLabels.map((name) => ({ name, value: 0 }));
  for (const { rating } of libraryFacts(books)) {
    if (rating === undefined || rating <= 0) continue;
    bins[Math.min(9, Math.max(0, Math.round(rating * 2) - 1))].value += 1;
  }
  return bins;
}

function rankBooks(books: readonly Book[], labelOf: (facts: BookFacts) => string): ChartDatum[] {
  const counts = new Map<string, number>();
  for (const facts of libraryFacts(books)) {
    const label = labelOf(facts);
    if (label !== "") addCount(counts, label);
  }
  return rankCounts(counts);
}

export const formatBreakdown = (books: readonly Book[]) => rankBooks(books, formatLabel);
export const genreBreakdown = (books: readonly Book[]) => rankBooks(books, genreLabel);
export const seriesBreakdown = (books: readonly Book[]) => rankBooks(books, (facts) => facts.series);

/** Books per contributor: each distinct trimmed name among the author and the additional authors; the first `limit` when given. */
export function contributorCounts(books: readonly Book[], limit = Infinity): ChartDatum[] {
  return rankCounts(authorTallies(books).contributors, limit);
}

/** Readings (completion dates, or one for a book marked read) per primary author as stored; the first `limit` when given. */
export function mostReadAuthors(books: readonly Book[], limit = Infinity): ChartDatum[] {
  return rankCounts(authorTallies(books).readings, limit);
}

/** Books per year of `dateAdded`; books without one are left out. */
export function booksAddedByYear(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<number, number>();
  for (const { addedYear } of libraryFacts(books)) {
    if (addedYear !== undefined) addCount(counts, addedYear);
  }
  return yearSeries(counts);
}

/** Books per publication decade ("1980s"), oldest first. */
export function publicationDecades(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<number, number>();
  for (const { publicationYear } of libraryFacts(books)) {
    if (publicationYear === undefined || publicationYear === 0) continue;
    const decade = Math.floor(publicationYear / 10) * 10;
    addCount(counts, decade);
  }
  return [...counts].sort(([a], [b]) => a - b).map(([decade, value]) => ({ name: `${decade}s`, value }));
}

const lengthBins: readonly { name: string; low: number; high: number }[] = [
  { name: "< 200", low: 0, high: 199 },
  { name: "200–299", low: 200, high: 299 },
  { name: "300–399", low: 300, high: 399 },
  { name: "400–499", low: 400, high: 499 },
  { name: "500–699", low: 500, high: 699 },
  { name: "700+", low: 700, high: Infinity },
];

/** Books with a page count in six length bins, all six always present. */
export function bookLengthBins(books: readonly Book[]): ChartDatum[] {
  const bins = lengthBins.map(({ name }) => ({ name, value: 0 }));
  for (const { pages } of libraryFacts(books)) {
    if (pages === 0) continue;
    const index = lengthBins.findIndex(({ low, high }) => pages >= low && pages <= high);
    if (index >= 0) bins[index].value += 1;
  }
  return bins;
}

/** Mean rating per primary author as stored, best first, then more rated books, then by name; the first `limit` when given. */
export function averageRatingByAuthor(books: readonly Book[], limit = Infinity): ChartDatum[] {
  const collator = sharedCollator();
  return firstInOrder(
    authorTallies(books).ratings,
    (a, b) => b.value - a.value || b.count - a.count || collator.compare(a.key, b.key),
    limit,
  ).map(({ key, value, count }) => ({ name: key, value, count }));
}
