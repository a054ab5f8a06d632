// The library's sorted list, built once per book list, sort key and direction: each book's sort value
// is read once and replaced by its rank among all values, so the sort compares integers instead of
// collating texts on every comparison. The result equals sorting with `compareBooksForSort`.
import type { Book } from "../../data/records/records";
import { sharedCollator, sortCollator } from "../../data/records/textKeys";
import { TextRankings } from "./textRanking";
import { listPositions, sortByRank } from "../../data/records/rankSort";
import { compareBooksForSort, isMissingSortValue, sortValue, type ColumnKey, type NamesByBook, type SortDirection, type SortValue } from "./librarySort";

/** Text ranks are kept across book lists, so a list that changed by a few books collates only their texts. */
const textRankings = new TextRankings();

function rankNumbers(values: readonly number[]): Int32Array {
  const distinct = [...new Set(values)].sort((a, b) => a - b);
  const rankOf = new Map(distinct.map((value, index) => [value, index]));
  const ranks = new Int32Array(values.length);
  for (let i = 0; i < values.length; i += 1) ranks[i] = rankOf.get(values[i])!;
  return ranks;
}

/** A key's values for every book as ranks, one list per text part; nothing when kinds are mixed. */
interface RankedKey {
  missing: Uint8Array;
  parts: Int32Array[];
}

type ValueKind = "number" | "boolean" | "text";
const kindOf = (value: Exclude<SortValue, undefined>): ValueKind => (typeof value === "number" ? "number" : typeof value === "boolean" ? "boolean" : "text");

/**
 * Each author text's sort key: it depends on the text alone, so it is kept from one list to the next.
 * Cleared when a list (not a far smaller one, as the texts' rankings keep theirs) finds it holding far
 * more authors than it has books.
 */
const authorKeys = new Map<unknown, SortValue>();

/** Reads a key's value per book; author keys are worked out once per distinct author text. */
function valueReader(key: ColumnKey, namesByBook: NamesByBook): (book: Book) => SortValue {
  if (key !== "author") return (book) => sortValue(book, key, namesByBook);
  return (book) => {
    const known = authorKeys.get(book.author);
    if (known !== undefined || authorKeys.has(book.author)) return known;
    const value = sortValue(book, key, namesByBook);
    authorKeys.set(book.author, value);
    return value;
  };
}

/**
 * Ranks a key's values. Numbers and booleans compare by value and texts part by part with the sort
 * collator (a missing part as the empty text), as `compareBooksForSort` does; a key whose values mix
 * those kinds gives nothing, and the list is then sorted with the plain comparison.
 */
function rankValues(books: readonly Book[], key: ColumnKey, namesByBook: NamesByBook): RankedKey | undefined {
  const missing = new Uint8Array(books.length);
  // Filled, not sized: `map` skips the holes of a sized array, and a hole reached the ranking as a text.
  const values: (Exclude<SortValue, undefined> | undefined)[] = new Array(books.length).fill(undefined);
  let kind: ValueKind | undefined;
  let partCount = 1;
  const valueOf = valueReader(key, namesByBook);
  for (let i = 0; i < books.length; i += 1) {
    const value = valueOf(books[i]);
    if (isMissingSortValue(value)) {
      missing[i] = 1;
      continue;
    }
    const present = value as Exclude<SortValue, undefined>;
    const valueKind = kindOf(present);
    if (kind !== undefined && kind !== valueKind) return undefined;
    kind = valueKind;
    if (Array.isArray(present)) partCount = Math.max(partCount, present.length);
    values[i] = present;
  }
  if (kind === "number" || kind === "boolean") {
    return { missing, parts: [rankNumbers(values.map((value) => (value === undefined ? 0 : Number(value))))] };
  }
  const collator = sortCollator();
  const parts: Int32Array[] = [];
  for (let part = 0; part < partCount; part += 1) {
    const texts: string[] = new Array(values.length);
    for (let i = 0; i < values.length; i += 1) {
      const value = values[i];
      texts[i] = value === undefined ? "" : Array.isArray(value) ? (value[part] ?? "") : part === 0 ? String(value) : "";
    }
    parts.push(textRankings.rank(`${key}:${part}`, texts, collator));
  }
  return { missing, parts };
}

/** One book per distinct author value, and each book's place among them. */
function byAuthor(books: readonly Book[]): { firsts: Book[]; of: Int32Array } {
  const index = new Map<unknown, number>();
  const firsts: Book[] = [];
  const of = new Int32Array(books.length);
  for (let i = 0; i < books.length; i += 1) {
    const author = books[i].author;
    let at = index.get(author);
    if (at === undefined) {
      at = firsts.length;
      index.set(author, at);
      firsts.push(books[i]);
    }
    of[i] = at;
  }
  return { firsts, of };
}

/** The ranks of the distinct values given to every book of the list. */
function spreadOver(ranked: RankedKey, of: Int32Array): RankedKey {
  const missing = new Uint8Array(of.length);
  for (let i = 0; i < of.length; i += 1) missing[i] = ranked.missing[of[i]];
  const parts = ranked.parts.map((ranks) => {
    const spread = new Int32Array(of.length);
    for (let i = 0; i < of.length; i += 1) spread[i] = ranks[of[i]];
    return spread;
  });
  return { missing, parts };
}

/** The author key is ranked once per distinct author, not per book: a large library has about three books to each. */
function rankKey(books: readonly Book[], key: ColumnKey, namesByBook: NamesByBook): RankedKey | undefined {
  if (key !== "author") return rankValues(books, key, namesByBook);
  // A far smaller list (the first page's few books, sorted while the whole library is read) leaves the keys be.
  if (authorKeys.size > 2 * books.length + 1024 && books.length * 8 >= authorKeys.size) authorKeys.clear();
  const { firsts, of } = byAuthor(books);
  const ranked = rankValues(firsts, key, namesByBook);
  return ranked && spreadOver(ranked, of);
}

interface Orders {
  length: number;
  titleRanks?: Int32Array;
  /** Per key, with the membership map it was read with (only the shelves key reads it). */
  ranked: Map<ColumnKey, { namesByBook: NamesByBook; ranked: RankedKey | undefined }>;
  /** Per key and direction. */
  sorted: Map<string, { namesByBook: NamesByBook; indices: Int32Array; books: Book[] }>;
}

/** Book lists are values: a changed library is a new array, so each array keeps its own orders. */
const ordersByList = new WeakMap<readonly Book[], Orders>();

function ordersOf(books: readonly Book[]): Orders {
  let orders = ordersByList.get(books);
  if (!orders || orders.length !== books.length) {
    orders = { length: books.length, ranked: new Map(), sorted: new Map() };
    ordersByList.set(books, orders);
  }
  return orders;
}

function titleRanksOf(books: readonly Book[], orders: Orders): Int32Array {
  orders.titleRanks ??= textRankings.rank(
    "title order",
    books.map((book) => String(book.title ?? "")),
    sharedCollator(),
  );
  return orders.titleRanks;
}

function rankedKeyOf(books: readonly Book[], key: ColumnKey, namesByBook: NamesByBook, orders: Orders): RankedKey | undefined {
  const known = orders.ranked.get(key);
  if (known && (key !== "shelves" || known.namesByBook === namesByBook)) return known.ranked;
  const ranked = rankKey(books, key, namesByBook);
  orders.ranked.set(key, { namesByBook, ranked });
  return ranked;
}

/**
 * Stable passes by each part from the last to the first (reversed for descending, and the same for
 * every missing value), then by missing or not: the order by the key, ties kept as they came.
 */
function sortByKey(start: Int32Array, ranked: RankedKey, direction: SortDirection): Int32Array {
  const { missing, parts } = ranked;
  let order = start;
  for (let part = parts.length - 1; part >= 0; part -= 1) {
    const ranks = parts[part];
    let top = 0;
    for (let i = 0; i < ranks.length; i += 1) if (ranks[i] > top) top = ranks[i];
    const directed = new Int32Array(ranks.length);
    for (let i = 0; i < ranks.length; i += 1) directed[i] = missing[i] ? 0 : direction === "desc" ? top - ranks[i] : ranks[i];
    order = sortByRank(order, directed);
  }
  return sortByRank(order, missing);
}

/** Whether two positions have the same key: both missing, or present with every part equal. */
function sameKey(ranked: RankedKey, a: number, b: number): boolean {
  if (ranked.missing[a] !== ranked.missing[b]) return false;
  if (ranked.missing[a]) return true;
  for (const ranks of ranked.parts) if (ranks[a] !== ranks[b]) return false;
  return true;
}

/** Runs of equal keys in a key order, as [start, end) pairs of at least two positions. */
function tiedRuns(order: Int32Array, ranked: RankedKey): number[] {
  const runs: number[] = [];
  let start = 0;
  for (let i = 1; i <= order.length; i += 1) {
    if (i < order.length && sameKey(ranked, order[start], order[i])) continue;
    if (i - start > 1) runs.push(start, i);
    start = i;
  }
  return runs;
}

/** Comparisons a sort of these runs costs, against ranking every title of the list. */
function runsCostLess(runs: readonly number[], length: number): boolean {
  let cost = 0;
  for (let r = 0; r < runs.length; r += 2) {
    const size = runs[r + 1] - runs[r];
    cost += size * Math.log2(size);
  }
  return cost * 2 < length * Math.log2(length);
}

/** Each run of equal keys put in title order, ties in list order, collating only within the run. */
function orderRunsByTitle(books: readonly Book[], order: Int32Array, runs: readonly number[]): Int32Array {
  const collator = sharedCollator();
  const titles: string[] = [];
  for (let r = 0; r < runs.length; r += 2) {
    for (let i = runs[r]; i < runs[r + 1]; i += 1) titles[order[i]] = String(books[order[i]].title ?? "");
  }
  const byTitle = (a: number, b: number) => collator.compare(titles[a], titles[b]) || a - b;
  for (let r = 0; r < runs.length; r += 2) order.subarray(runs[r], runs[r + 1]).sort(byTitle);
  return order;
}

/**
 * Sorts by the key (missing last, then each part, reversed for descending but the same for every
 * missing value), then by title, then by list position, as the comparison orders them. Where the
 * key leaves few books tied (the author of a large library), only the tied books' titles are
 * collated; otherwise the key's stable passes run over the list already in title order.
 */
function sortIndices(books: readonly Book[], key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook, orders: Orders): Int32Array {
  // Nothing to compare, so no collator is made: the first screen is drawn before the library is read.
  if (books.length === 0) return new Int32Array(0);
  const ranked = rankedKeyOf(books, key, namesByBook, orders);
  if (!ranked) {
    const indices = Array.from({ length: books.length }, (_, i) => i);
    indices.sort((a, b) => compareBooksForSort(books[a], books[b], key, direction, namesByBook));
    return Int32Array.from(indices);
  }
  if (!orders.titleRanks) {
    const order = sortByKey(listPositions(books.length), ranked, direction);
    const runs = tiedRuns(order, ranked);
    if (runsCostLess(runs, books.length)) return orderRunsByTitle(books, order, runs);
  }
  return sortByKey(sortByRank(listPositions(books.length), titleRanksOf(books, orders)), ranked, direction);
}

/** The list's positions in sort order, and the books in that order; shared, so never change them. */
export function sortedLibrary(
  books: readonly Book[],
  key: ColumnKey,
  direction: SortDirection,
  namesByBook: NamesByBook,
): { indices: Int32Array; books: readonly Book[] } {
  const orders = ordersOf(books);
  const name = `${key}:${direction}`;
  const known = orders.sorted.get(name);
  if (known && (key !== "shelves" || known.namesByBook === namesByBook)) return known;
  const indices = sortIndices(books, key, direction, namesByBook, orders);
  const sortedBooks: Book[] = new Array(indices.length);
  for (let i = 0; i < indices.length; i += 1) sortedBooks[i] = books[indices[i]];
  const entry = { namesByBook, indices, books: sortedBooks };
  orders.sorted.set(name, entry);
  return entry;
}

/** The books sorted as `compareBooksForSort` orders them, as a new array. */
export function sortBooks(books: readonly Book[], key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook): Book[] {
  return sortedLibrary(books, key, direction, namesByBook).books.slice();
}
