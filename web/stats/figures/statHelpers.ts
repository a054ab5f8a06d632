// Small readers and orderings shared by the statistics builders: chart data, counting maps, years,
// and the tolerant reading of book fields as the library holds them (numbers may arrive as text).
import { plainTextOrder } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { collationRanks } from "./collationRanks";

/** One bar, slice or point of a chart. */
export interface ChartDatum {
  name: string;
  value: number;
  /** Only the average rating by author carries it: the rated books behind the average. */
  count?: number;
}

export const monthNames = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"] as const;

/** A finite number, or a text that reads as one; anything else (blank, null, NaN, Infinity) is missing. */
export { finiteNumber } from "../../data/records/records";

/** The text trimmed, or the empty text for anything that is not text. */
export const trimmedText = (value: unknown): string => (typeof value === "string" ? value.trim() : "");

/** The text exactly as stored, or the empty text for anything that is not text. */
export const storedText = (value: unknown): string => (typeof value === "string" ? value : "");

/** The year formed by the first four characters of a date or timestamp, when they are digits of a positive year. */
export function yearOf(text: unknown): number | undefined {
  if (typeof text !== "string" || text.length < 4) return undefined;
  // Read digit by digit: every book's added date passes here, and a sliced head would be a new text each time.
  let year = 0;
  for (let i = 0; i < 4; i += 1) {
    const digit = text.charCodeAt(i) - 48;
    if (digit < 0 || digit > 9) return undefined;
    year = year * 10 + digit;
  }
  return year > 0 ? year : undefined;
}

/** Books by the year they were added (0 for none), indexed by the year itself: it has four digits. */
export function countsByAddedYear(addedYear: Int32Array): Int32Array {
  const counts = new Int32Array(10_000);
  for (let i = 0; i < addedYear.length; i += 1) counts[addedYear[i]] += 1;
  counts[0] = 0;
  return counts;
}

/** Adds `by` to the count of `key`. */
export function addCount<Key>(counts: Map<Key, number>, key: Key, by = 1): void {
  counts.set(key, (counts.get(key) ?? 0) + by);
}

/**
 * The first `limit` items in `compare` order, exactly as a stable sort of all of them begins, kept in
 * one pass: a ranking shows its top entries, so the others are never sorted.
 */
export function firstInOrder<T>(items: Iterable<T>, compare: (a: T, b: T) => number, limit = Infinity): T[] {
  if (!(limit < Infinity)) return [...items].sort(compare);
  const kept: T[] = [];
  if (limit < 1) return kept;
  for (const item of items) {
    if (kept.length === limit && compare(item, kept[limit - 1]) >= 0) continue;
    let low = 0;
    let high = kept.length;
    while (low < high) {
      const middle = (low + high) >> 1;
      if (compare(item, kept[middle]) < 0) high = middle;
      else low = middle + 1;
    }
    kept.splice(low, 0, item);
    if (kept.length > limit) kept.pop();
  }
  return kept;
}

/** The counts as chart data, largest first, ties by name in the user's collation; the first `limit` when given. */
export function rankCounts(counts: Iterable<readonly [string, number]>, limit = Infinity): ChartDatum[] {
  const collator = sharedCollator();
  return firstInOrder(counts, ([aName, aValue], [bName, bValue]) => bValue - aValue || collator.compare(aName, bName), limit).map(([name, value]) => ({
    name,
    value,
  }));
}

/**
 * `rankCounts` of counts kept by number: `ids` in the order their counts were first made, with the
 * count and the name of each number; only the first `limit` entries are ever put in order.
 */
export function rankIds(ids: readonly number[], counts: ArrayLike<number>, names: readonly string[], limit = Infinity): ChartDatum[] {
  return firstInOrder(ids, byCountThenName(counts, names, limit), limit).map((id) => ({ name: names[id], value: counts[id] }));
}

/**
 * Larger count first, ties by name in the user's collation. A full ranking compares the names'
 * collation ranks; a short one asks the collator only about the few entries that reach it.
 */
function byCountThenName(counts: ArrayLike<number>, names: readonly string[], limit: number): (a: number, b: number) => number {
  const byName = nameOrder(names, limit);
  return (a, b) => counts[b] - counts[a] || byName(a, b);
}

/** Compares two numbers by their names in the user's collation (see `byCountThenName`). */
export function nameOrder(names: readonly string[], limit: number): (a: number, b: number) => number {
  if (limit < Infinity) {
    const collator = sharedCollator();
    return (a, b) => collator.compare(names[a], names[b]);
  }
  const ranks = collationRanks(names);
  return (a, b) => ranks[a] - ranks[b];
}

/**
 * Counts by number turned into counts by label, in the order the numbers were first counted: several
 * numbers may share a label ("Unknown" for none and for the text "Unknown"). A label of the empty
 * text is left out.
 */
export function countsByLabel(ids: Iterable<number>, counts: ArrayLike<number>, labelOf: (id: number) => string): Map<string, number> {
  const byLabel = new Map<string, number>();
  for (const id of ids) {
    const label = labelOf(id);
    if (label !== "" && counts[id] > 0) addCount(byLabel, label, counts[id]);
  }
  return byLabel;
}

/** Code-unit order, the order in which dates and years are compared as text. */
export { plainTextOrder };

/** Per-year values as chart data named by the year as text, in ascending text order. */
export function yearSeries(values: Iterable<[number, number]>): ChartDatum[] {
  return [...values].map(([year, value]) => ({ name: String(year), value })).sort((a, b) => plainTextOrder(a.name, b.name));
}

/** Running sums and counts per key, for averages. */
export class Means<Key> {
  private readonly sums = new Map<Key, { total: number; count: number }>();

  add(key: Key, value: number): void {
    const entry = this.sums.get(key);
    if (entry) {
      entry.total += value;
      entry.count += 1;
    } else this.sums.set(key, { total: value, count: 1 });
  }

  entries(): { key: Key; value: number; count: number }[] {
    return [...this.sums].map(([key, { total, count }]) => ({ key, value: total / count, count }));
  }
}

/**
 * Wraps a derivation of the whole book list so that the builders called for one list share it.
 * Lists are treated as values: a changed library is a new array, so the result is kept per array
 * (and dropped with it); a list whose length differs from the one seen is derived again.
 */
export function perBookList<Item, T>(derive: (books: readonly Item[]) => T): (books: readonly Item[]) => T {
  const results = new WeakMap<readonly Item[], { length: number; value: T }>();
  return (books) => {
    const known = results.get(books);
    if (known && known.length === books.length) return known.value;
    const value = derive(books);
    results.set(books, { length: books.length, value });
    return value;
  };
}
