// Chart breakdowns of the library's books themselves: status, ratings, formats, genres, series,
// authors, additions, publication decades and lengths. Reading counts here come from completion dates.
import { statusLabelOf, type Book } from "../../data/records/records";
import { libraryColumns } from "./libraryColumns";
import { authorTallies } from "./authorTallies";
import { seriesGroups } from "../series/series";
import { addCount, countsByAddedYear, countsByLabel, firstInOrder, nameOrder, rankCounts, rankIds, yearSeries, type ChartDatum } from "./statHelpers";

/** The format a book is counted under, from its trimmed format. */
export const formatLabel = (format: string): string => format || "Unknown";

/** The genre a book is counted under, from its trimmed genre. */
export const genreLabel = (genre: string): string => genre || "Unspecified";

function statusLabel(status: string): string {
  if (status.trim() === "") return "Unknown";
  return statusLabelOf(status);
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
  const { rating: ratings } = libraryColumns(books);
  const counts = new Int32Array(ratingBinLabels.length);
  for (let i = 0; i < ratings.length; i += 1) {
    const rating = ratings[i];
    // Also false for a missing rating (NaN).
    if (rating > 0) counts[Math.min(9, Math.max(0, Math.round(rating * 2) - 1))] += 1;
  }
  return ratingBinLabels.map((name, bin) => ({ name, value: counts[bin] }));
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
/** Books per series, the series as the Series tab groups them, ranked by number. */
export const seriesBreakdown = (books: readonly Book[]) => {
  const groups = seriesGroups(books);
  return rankIds(
    inListOrder(groups.length),
    groups.map((group) => group.books.length),
    groups.map((group) => group.name),
  );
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
  const counts = countsByAddedYear(libraryColumns(books).addedYear);
  const entries: [number, number][] = [];
  for (let year = 1; year < counts.length; year += 1) if (counts[year] > 0) entries.push([year, counts[year]]);
  return yearSeries(entries);
}

/** Books per publication decade ("1980s"), oldest first. */
export function publicationDecades(books: readonly Book[]): ChartDatum[] {
  const { publicationYear } = libraryColumns(books);
  // Decades of years 0 to 9999 are counted by index, any other in a map.
  const counts = new Int32Array(1000);
  const others = new Map<number, number>();
  for (let i = 0; i < publicationYear.length; i += 1) {
    const year = publicationYear[i];
    // A missing year (NaN) is no decade.
    if (Number.isNaN(year) || year === 0) continue;
    const decade = Math.floor(year / 10);
    if (decade >= 0 && decade < counts.length) counts[decade] += 1;
    else addCount(others, decade * 10);
  }
  counts.forEach((count, decade) => {
    if (count > 0) others.set(decade * 10, count);
  });
  return [...others].sort(([a], [b]) => a - b).map(([decade, value]) => ({ name: `${decade}s`, value }));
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
  const counts = new Int32Array(lengthBins.length);
  const { pages: pageCounts } = libraryColumns(books);
  for (let i = 0; i < pageCounts.length; i += 1) {
    const pages = pageCounts[i];
    if (pages === 0) continue;
    for (let bin = 0; bin < lengthBins.length; bin += 1) {
      if (pages >= lengthBins[bin].low && pages <= lengthBins[bin].high) {
        counts[bin] += 1;
        break;
      }
    }
  }
  return lengthBins.map(({ name }, bin) => ({ name, value: counts[bin] }));
}

/** Mean rating per primary author as stored, best first, then more rated books, then by name; the first `limit` when given. */
export function averageRatingByAuthor(books: readonly Book[], limit = Infinity): ChartDatum[] {
  const { rated, meanRating, ratingCount } = authorTallies(books);
  const { authors } = libraryColumns(books);
  const byName = nameOrder(authors, limit);
  return firstInOrder(rated, (a, b) => meanRating[b] - meanRating[a] || ratingCount[b] - ratingCount[a] || byName(a, b), limit).map((author) => ({
    name: authors[author],
    value: meanRating[author],
    count: ratingCount[author],
  }));
}
