// Chart breakdowns of the library's books themselves: status, ratings, formats, genres, series,
// authors, additions, publication decades and lengths. Reading counts here come from completion dates.
import { statusLabels, type Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { libraryColumns } from "./libraryColumns";
import { authorTallies } from "./authorTallies";
import { addCount, countsByLabel, firstInOrder, rankCounts, rankIds, yearSeries, type ChartDatum } from "./statHelpers";

/** The format a book is counted under, from its trimmed format. */
export const formatLabel = (format: string): string => format || "Unknown";

/** The genre a book is counted under, from its trimmed genre. */
export const genreLabel = (genre: string): string => genre || "Unspecified";

function statusLabel(status: string): string {
  if (status.trim() === "") return "Unknown";
  return Object.hasOwn(statusLabels, status) ? statusLabels[status as keyof typeof statusLabels] : status;
}

/** How many books have each number of a column, by number. */
function countIds(ids: Int32Array, distinct: number): Int32Array {
  const counts = new Int32Array(distinct);
  for (const id of ids) counts[id] += 1;
  return counts;
}

/** The numbers 0 … count − 1: a column's texts are numbered in the order the books first show them. */
const inListOrder = (count: number) => Array.from({ length: count }, (_, id) => id);

/** Books per status, in the order in which each status first occurs; an unknown status shows its own value. */
export function statusBreakdown(books: readonly Book[]): ChartDatum[] {
  const { status, statuses } = libraryColumns(books);
  const counts = countsByLabel(inListOrder(statuses.length), countIds(status, statuses.length), (id) => statusLabel(statuses[id]));
  return [...counts].map(([name, value]) => ({ name, value }));
}

const ratingBinLabels = Array.from({ length: 10 }, (_, index) => `${(index + 1) / 2}★`);

/** Rated books (above 0) in ten half-star bins, 0.5★ to 5★, empty bins included. */
export function ratingDistribution(books: readonly Book[]): ChartDatum[] {
  const bins = ratingBinLabels.map((name) => ({ name, value: 0 }));
  for (const rating of libraryColumns(books).rating) {
    // Also false for a missing rating (NaN).
    if (!(rating > 0)) continue;
    bins[Math.min(9, Math.max(0, Math.round(rating * 2) - 1))].value += 1;
  }
  return bins;
}

function rankBooks(ids: Int32Array, texts: readonly string[], labelOf: (text: string) => string): ChartDatum[] {
  return rankCounts(countsByLabel(inListOrder(texts.length), countIds(ids, texts.length), (id) => labelOf(texts[id])));
}

export const formatBreakdown = (books: readonly Book[]) => {
  const { format, formats } = libraryColumns(books);
  return rankBooks(format, formats, formatLabel);
};
export const genreBreakdown = (books: readonly Book[]) => {
  const { genre, genres } = libraryColumns(books);
  return rankBooks(genre, genres, genreLabel);
};
export const seriesBreakdown = (books: readonly Book[]) => {
  const { series, seriesNames } = libraryColumns(books);
  return rankBooks(series, seriesNames, (name) => name);
};

/** Books per contributor: each distinct trimmed name among the author and the additional authors; the first `limit` when given. */
export function contributorCounts(books: readonly Book[], limit = Infinity): ChartDatum[] {
  const { contributors, contributorBooks, contributorNames } = authorTallies(books);
  return rankIds(contributors, contributorBooks, contributorNames, limit);
}

/** Readings (completion dates, or one for a book marked read) per primary author as stored; the first `limit` when given. */
export function mostReadAuthors(books: readonly Book[], limit = Infinity): ChartDatum[] {
  const { read, readings } = authorTallies(books);
  return rankIds(read, readings, libraryColumns(books).authors, limit);
}

/** Books per year of `dateAdded`; books without one are left out. */
export function booksAddedByYear(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<number, number>();
  for (const year of libraryColumns(books).addedYear) {
    if (year !== 0) addCount(counts, year);
  }
  return yearSeries(counts);
}

/** Books per publication decade ("1980s"), oldest first. */
export function publicationDecades(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<number, number>();
  for (const year of libraryColumns(books).publicationYear) {
    // A missing year (NaN) is no decade.
    if (Number.isNaN(year) || year === 0) continue;
    addCount(counts, Math.floor(year / 10) * 10);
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
  for (const pages of libraryColumns(books).pages) {
    if (pages === 0) continue;
    const index = lengthBins.findIndex(({ low, high }) => pages >= low && pages <= high);
    if (index >= 0) bins[index].value += 1;
  }
  return bins;
}

/** Mean rating per primary author as stored, best first, then more rated books, then by name; the first `limit` when given. */
export function averageRatingByAuthor(books: readonly Book[], limit = Infinity): ChartDatum[] {
  const collator = sharedCollator();
  const { rated, meanRating, ratingCount } = authorTallies(books);
  const { authors } = libraryColumns(books);
  return firstInOrder(
    rated,
    (a, b) => meanRating[b] - meanRating[a] || ratingCount[b] - ratingCount[a] || collator.compare(authors[a], authors[b]),
    limit,
  ).map((author) => ({ name: authors[author], value: meanRating[author], count: ratingCount[author] }));
}
