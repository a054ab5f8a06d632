// Series progress: the library's books grouped by series, how much of each is read, and the
// reconciled checklist of the main line that measures how much of it the reader owns.
import { completionDates, type Book, type SeriesCatalogBook, type SeriesCompletionOverride, type SeriesMetadata } from "../../data/records/records";
import { matchKey, sharedCollator } from "../../data/records/textKeys";
import { finiteNumber, nameOrder, perBookList, trimmedText } from "../figures/statHelpers";
import { parseSeriesPositions, singlePosition } from "./seriesPositions";
import { sameIsbn } from "../../data/records/isbn";
import { isPlainObject as isObject } from "../../data/records/records";
import { libraryColumns } from "../figures/libraryColumns";

export interface SeriesEntry extends SeriesCatalogBook {
  inLibrary: boolean;
  owned: boolean;
}

export interface SeriesProgress {
  name: string;
  total: number;
  read: number;
  owned: number;
  completionPercent: number;
  knownVolumes: number[];
  missingVolumeGaps: number[];
  catalogTotal?: number;
  catalogPrimaryBooksCount?: number;
  rawCatalogCount?: number;
  completionOverride?: SeriesCompletionOverride;
  collectionPercent?: number;
  catalogBooks: SeriesEntry[];
  missingCatalogBooks: SeriesEntry[];
}

const MAX_POSITION = 500;
/** Gaps are listed only across a span this wide, so a stray year-like volume number cannot flood the card. */
const MAX_GAP_SPAN = 500;

const isWholeInRange = (n: number | undefined, max: number): n is number => n !== undefined && Number.isInteger(n) && n >= 1 && n <= max;

/** The catalogue rows of a snapshot, tolerating a malformed list. */
function rowsOf(snapshot: SeriesMetadata | undefined): SeriesCatalogBook[] {
  if (!snapshot || !Array.isArray(snapshot.books)) return [];
  return snapshot.books.filter(isObject).map((row) => ({ ...row, providerId: String(row.providerId ?? "") }) as SeriesCatalogBook);
}

/** The texts of a list that may hold anything, such as the id lists of a stored override. */
export const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter((id): id is string => typeof id === "string") : []);

/** The series name a book groups under: its snapshot's name when not blank, else its own series text. */
export function seriesNameOf(book: Book): string {
  const snapshotName = isObject(book.seriesMetadata) ? trimmedText(book.seriesMetadata.name) : "";
  return snapshotName || trimmedText(book.series);
}

/**
 * The grouping key of a series name. A name without letters or digits has no comparison key; it
 * groups only with names written exactly alike.
 */
export function seriesKey(name: string): string {
  return matchKey(name) || `\u0002raw:${name}`;
}

/** The books of the library that group under the series of that name, in list order. */
export function booksOfSeries(name: string, books: readonly Book[]): Book[] {
  const trimmed = name.trim();
  if (trimmed === "") return [];
  const key = seriesKey(trimmed);
  return books.filter((book) => {
    const own = seriesNameOf(book);
    return own !== "" && seriesKey(own) === key;
  });
}

/** A book is read when its status says so or it has a completion date. */
export function isBookRead(book: Book): boolean {
  return book.status === "read" || completionDates(book).length > 0;
}

const providerRank: Record<string, number> = { hardcover: 3, googlebooks: 2, openlibrary: 1 };

/** The catalogue snapshot the series is measured by: one with rows, from the best provider, with most rows. */
export function pickSeriesSnapshot(books: readonly Book[]): SeriesMetadata | undefined {
  const snapshots = books.map((book) => book.seriesMetadata).filter((s): s is SeriesMetadata => isObject(s));
  if (snapshots.length === 0) return undefined;
  const rows = (s: SeriesMetadata) => rowsOf(s).length;
  return [...snapshots].sort((a, b) => {
    const withRows = Number(rows(b) > 0) - Number(rows(a) > 0);
    if (withRows !== 0) return withRows;
    const rankA = providerRank[String(a.provider)];
    const rankB = providerRank[String(b.provider)];
    if (rankA !== undefined && rankB !== undefined && rankA !== rankB) return rankB - rankA;
    return rows(b) - rows(a);
  })[0];
}

/** The override in force: the newest by `updatedAt` as text; on a tie the earlier book's. */
export function latestSeriesOverride(books: readonly Book[]): SeriesCompletionOverride | undefined {
  let latest: SeriesCompletionOverride | undefined;
  for (const book of books) {
    const override = book.seriesCompletionOverride;
    if (!isObject(override)) continue;
    const stamp = String(override.updatedAt ?? "");
    if (!latest || stamp > String(latest.updatedAt ?? "")) latest = override;
  }
  return latest;
}

/** The series length the catalogue rows imply when they repeat well-covered positions (editions), else nothing. */
export function inferSeriesLength(rows: readonly SeriesCatalogBook[]): number | undefined {
  const kept = rows.map((row) => singlePosition(row.position)).filter((n): n is number => isWholeInRange(n, MAX_POSITION));
  if (kept.length < 4) return undefined;
  const largest = Math.max(...kept);
  if (largest < 2 || largest > MAX_POSITION) return undefined;
  const distinct = new Set(kept).size;
  return distinct / largest >= 0.75 && kept.length / distinct >= 2 ? largest : undefined;
}

const nonEmptyKey = (text: unknown) => matchKey(text);

/** How well a catalogue row fits the reader's books of the series; higher is better. */
export function scoreSeriesCandidate(row: SeriesCatalogBook, books: readonly Book[]): number {
  const title = typeof row.title === "string" ? row.title : "";
  const titleKey = nonEmptyKey(title);
  const authorKey = nonEmptyKey(row.author);
  let score = 0;
  if (titleKey && books.some((book) => nonEmptyKey(book.title) === titleKey)) score += 100;
  if (
    authorKey &&
    books.some(
      (book) =>
        nonEmptyKey(book.author) === authorKey ||
        (Array.isArray(book.additionalAuthors) && book.additionalAuthors.some((name) => nonEmptyKey(name) === authorKey)),
    )
  ) {
    score += 30;
  }
  if (/^\p{ASCII}*$/u.test(title)) score += 5;
  if (trimmedText(row.isbn) !== "") score += 2;
  return score - Math.min(20, [...title].length / 20);
}

/** The number a position reads as: blank or null is 0, a missing position or other text none. */
function positionNumber(position: unknown): number | undefined {
  if (position === undefined) return undefined;
  if (position === null) return 0;
  const n = Number(position);
  return Number.isFinite(n) ? n : undefined;
}

/** The checklist order: numbered positions ascending, then the rest by position text; ties by title. */
export function compareSeriesEntries(a: SeriesCatalogBook, b: SeriesCatalogBook): number {
  const collator = sharedCollator();
  const byTitle = () => collator.compare(String(a.title ?? ""), String(b.title ?? ""));
  const first = positionNumber(a.position);
  const second = positionNumber(b.position);
  if (first !== undefined && second !== undefined) return first - second || byTitle();
  if (first !== undefined) return -1;
  if (second !== undefined) return 1;
  return collator.compare(String(a.position ?? ""), String(b.position ?? "")) || byTitle();
}

/** The automatic count: the inferred length unless the catalogue's own main-line count is credible. */
function automaticCount(inferred: number | undefined, primary: number | undefined): number | undefined {
  if (inferred !== undefined && (primary === undefined || primary === 0 || primary >= 3 * inferred)) return inferred;
  return primary ?? inferred;
}

/** One row per position, the best-scored row of each, when the rows cover enough of the expected positions. */
function cleanUpPositions(working: SeriesCatalogBook[], expected: number, books: readonly Book[]): SeriesCatalogBook[] {
  const byPosition = new Map<number, SeriesCatalogBook[]>();
  for (const row of working) {
    const n = singlePosition(row.position);
    if (!isWholeInRange(n, expected)) continue;
    const list = byPosition.get(n) ?? [];
    list.push(row);
    byPosition.set(n, list);
  }
  const needed = expected <= 3 ? expected : Math.max(3, Math.ceil(expected * 0.6));
  if (byPosition.size < needed) return working;
  return [...byPosition.keys()]
    .sort((x, y) => x - y)
    .map((n) => {
      let best: SeriesCatalogBook | undefined;
      let bestScore = -Infinity;
      for (const row of byPosition.get(n)!) {
        const score = scoreSeriesCandidate(row, books);
        if (score > bestScore) {
          best = row;
          bestScore = score;
        }
      }
      return best!;
    });
}

const wholePositions = (text: unknown) => parseSeriesPositions(text).filter((n) => Number.isInteger(n));

/**
 * The reconciled main-line checklist of a series, without the library flags. The reader's own
 * numbered volumes always fill positions nothing else covers (unless left out by id or behind a
 * left-out catalogue row), also under a chosen checklist and, once completion rules exist, without
 * any catalogue data.
 */
export function reconcileSeriesCatalog(
  snapshot: SeriesMetadata | undefined,
  books: readonly Book[],
  override: SeriesCompletionOverride | undefined,
): SeriesCatalogBook[] {
  if (!snapshot && !override) return [];
  const excluded = new Set(textList(override?.excludedProviderIds));
  const included = new Set(textList(override?.includedProviderIds));
  const manualBooks = (Array.isArray(override?.manualBooks) ? override.manualBooks.filter(isObject) : []).filter(
    (entry) => !excluded.has(String(entry.providerId)),
  );

  let working: SeriesCatalogBook[] = [];
  let expected = finiteNumber(override?.expectedCount);
  let blocked = new Set<number>();
  if (snapshot) {
    const unique = new Map<string, SeriesCatalogBook>();
    for (const row of rowsOf(snapshot)) unique.set(row.providerId, row);
    working = [...unique.values()].filter((row) => !excluded.has(row.providerId) && (included.size === 0 || included.has(row.providerId)));
    expected ??= automaticCount(inferSeriesLength(working), finiteNumber(snapshot.primaryBooksCount));
    if (included.size === 0 && expected !== undefined && expected > 0 && expected <= MAX_POSITION) {
      working = cleanUpPositions(working, expected, books);
    }
    blocked = new Set([...unique.values()].filter((row) => excluded.has(row.providerId)).flatMap((row) => wholePositions(row.position)));
  }

  const covered = new Set(working.flatMap((row) => wholePositions(row.position)));
  for (const book of books) {
    for (const n of wholePositions(book.seriesVolume)) {
      if (n < 1 || n > MAX_POSITION || (expected && n > expected) || covered.has(n) || blocked.has(n)) continue;
      const providerId = `library:${book.id}:position:${n}`;
      if (excluded.has(providerId)) continue;
      const entry: SeriesCatalogBook = { providerId, title: String(book.title ?? ""), position: String(n) };
      if (book.isbn) entry.isbn = book.isbn;
      if (book.coverUrl) entry.coverUrl = book.coverUrl;
      if (book.author) entry.author = book.author;
      working.push(entry);
      covered.add(n);
    }
  }

  const ids = new Set(working.map((row) => row.providerId));
  for (const entry of manualBooks) {
    if (ids.has(String(entry.providerId))) continue;
    working.push({ ...entry });
    ids.add(String(entry.providerId));
  }
  return [...working].sort(compareSeriesEntries);
}

/** The reader's book that fills a checklist entry: by ISBN, then by position, then by title. */
export function findLibraryBookForEntry(entry: SeriesCatalogBook, books: readonly Book[]): Book | undefined {
  if (trimmedText(entry.isbn) !== "") {
    const byIsbn = books.find((book) => sameIsbn(book.isbn, entry.isbn));
    if (byIsbn) return byIsbn;
  }
  if (trimmedText(entry.position) !== "") {
    const wanted = parseSeriesPositions(entry.position);
    const byPosition =
      wanted.length > 0
        ? books.find((book) => parseSeriesPositions(book.seriesVolume).some((n) => wanted.includes(n)))
        : books.find((book) => {
            const key = matchKey(entry.position);
            return key !== "" && matchKey(book.seriesVolume) === key;
          });
    if (byPosition) return byPosition;
  }
  const titleKey = matchKey(entry.title);
  return titleKey ? books.find((book) => matchKey(book.title) === titleKey) : undefined;
}

function volumeFigures(books: readonly Book[]): { knownVolumes: number[]; missingVolumeGaps: number[] } {
  const known = new Set<number>();
  for (const book of books) {
    for (const n of parseSeriesPositions(book.seriesVolume)) if (Number.isInteger(n) && n > 0) known.add(n);
  }
  const knownVolumes = [...known].sort((a, b) => a - b);
  const missingVolumeGaps: number[] = [];
  if (knownVolumes.length >= 2) {
    const low = knownVolumes[0];
    const high = knownVolumes[knownVolumes.length - 1];
    if (high - low <= MAX_GAP_SPAN) for (let n = low + 1; n < high; n += 1) if (!known.has(n)) missingVolumeGaps.push(n);
  }
  return { knownVolumes, missingVolumeGaps };
}

/** The highest whole position from 1 to 500 that an entry holds, or 0. */
function highestPosition(entries: readonly SeriesCatalogBook[]): number {
  let highest = 0;
  for (const entry of entries) for (const n of wholePositions(entry.position)) if (n <= MAX_POSITION && n > highest) highest = n;
  return highest;
}

/** A series' progress. */
function progressOf({ name, books, read, owned, detailed }: SeriesGroup): SeriesProgress {
  // Without a snapshot, an override or a volume there is no checklist: nothing to read from the books.
  if (!detailed) {
    const completionPercent = (read / books.length) * 100;
    return { name, total: books.length, read, owned, completionPercent, knownVolumes: [], missingVolumeGaps: [], catalogBooks: [], missingCatalogBooks: [] };
  }
  const snapshot = pickSeriesSnapshot(books);
  const override = latestSeriesOverride(books);
  const catalogBooks: SeriesEntry[] = reconcileSeriesCatalog(snapshot, books, override).map((entry) => {
    const match = findLibraryBookForEntry(entry, books);
    return { ...entry, inLibrary: match !== undefined, owned: match?.owned === true };
  });
  const primary = snapshot ? finiteNumber(snapshot.primaryBooksCount) : undefined;
  const totalBooks = snapshot ? finiteNumber(snapshot.totalBooks) : undefined;
  let automatic = snapshot ? automaticCount(inferSeriesLength(rowsOf(snapshot)), primary) : undefined;
  // A checklist numbered up to 5 has five positions however few of them it lists: gaps are not complete.
  if (automatic === undefined && catalogBooks.length > 0) automatic = Math.max(catalogBooks.length, highestPosition(catalogBooks));
  if (automatic === undefined && totalBooks !== undefined && totalBooks > 0) automatic = totalBooks;
  const catalogTotal = finiteNumber(override?.expectedCount) ?? automatic;
  const ownedEntries = catalogBooks.filter((entry) => entry.owned).length;

  const progress: SeriesProgress = {
    name,
    total: books.length,
    read,
    owned,
    completionPercent: (read / books.length) * 100,
    ...volumeFigures(books),
    catalogBooks,
    missingCatalogBooks: catalogBooks.filter((entry) => !entry.owned),
  };
  if (catalogTotal !== undefined) progress.catalogTotal = catalogTotal;
  if (primary !== undefined) progress.catalogPrimaryBooksCount = primary;
  if (snapshot) progress.rawCatalogCount = rowsOf(snapshot).length;
  if (override) progress.completionOverride = override;
  if (catalogTotal) progress.collectionPercent = Math.min(100, (ownedEntries / catalogTotal) * 100);
  return progress;
}

export interface SeriesGroup {
  /** The display name: the series name of its first book, replaced by each later snapshot name. */
  name: string;
  books: Book[];
  /** Its books that are read, and those owned. */
  read: number;
  owned: number;
  /** Some book of it has a catalogue snapshot, a completion override or a volume text. */
  detailed: boolean;
}

/**
 * The library's series, in the order their first books appear: what a series is, for every figure
 * that counts series (the Series tab's cards and the Library tab's count). Kept per book list.
 */
export const seriesGroups: (books: readonly Book[]) => readonly SeriesGroup[] = perBookList((books: readonly Book[]) => {
  const { series, seriesNames, seriesIds, readings, owned, withSnapshot, withSeriesDetail } = libraryColumns(books);
  const groups: SeriesGroup[] = [];
  const groupOfKey = new Map<string, SeriesGroup>();
  const groupOf = (name: string, key = seriesKey(name)) => {
    let group = groupOfKey.get(key);
    if (!group) {
      group = { name, books: [], read: 0, owned: 0, detailed: false };
      groupOfKey.set(key, group);
      groups.push(group);
    }
    return group;
  };
  // Books of one series share its name, so each distinct name is keyed once.
  const groupOfName: (SeriesGroup | undefined)[] = new Array<SeriesGroup | undefined>(seriesNames.length);
  // A snapshot's name outranks the book's own series text: the few books with one are read as books.
  let nextSnapshot = 0;
  let nextDetail = 0;
  for (let i = 0; i < books.length; i += 1) {
    const book = books[i];
    const hasSnapshot = withSnapshot[nextSnapshot] === i;
    const hasDetail = hasSnapshot || withSeriesDetail[nextDetail] === i;
    if (withSeriesDetail[nextDetail] === i) nextDetail += 1;
    let group: SeriesGroup;
    if (hasSnapshot) {
      nextSnapshot += 1;
      const own = seriesNameOf(book);
      if (own === "") continue;
      group = groupOf(own);
      const snapshotName = trimmedText((book.seriesMetadata as SeriesMetadata).name);
      if (snapshotName) group.name = snapshotName;
    } else {
      const name = series[i];
      if (seriesNames[name] === "") continue;
      group = groupOfName[name] ??= groupOf(seriesNames[name], pageSeriesKey(seriesIds[name], seriesNames[name]));
    }
    group.books.push(book);
    // Readings count the read status or a completion date, exactly as `isBookRead` reads a book.
    if (readings[i] > 0) group.read += 1;
    group.owned += owned[i];
    if (hasDetail) group.detailed = true;
  }
  return groups;
});

/** Every series of the library with its progress, largest expected main line first, then by name. */
export function buildSeriesProgress(books: readonly Book[]): SeriesProgress[] {
  const progress = seriesGroups(books).map(progressOf);
  const size = progress.map((entry) => entry.catalogTotal ?? entry.total);
  const byName = nameOrder(
    progress.map((entry) => entry.name),
    Infinity,
  );
  return progress
    .map((_, index) => index)
    .sort((a, b) => size[b] - size[a] || byName(a, b))
    .map((index) => progress[index]);
}

/** The grouping key of each page-wide series text, worked out once: a library repeats its series. */
const pageSeriesKeys: string[] = [];

function pageSeriesKey(pageId: number, name: string): string {
  return (pageSeriesKeys[pageId] ??= seriesKey(name));
}

/** Series of exactly this display name in the list, if any. */
export const seriesNamed = (series: readonly SeriesProgress[], name: string | undefined) =>
  name === undefined ? undefined : series.find((entry) => entry.name === name);

/** The collection figures a series card shows. */
export function collectionFigures(series: SeriesProgress): { collected: number; denominator: number; complete: boolean } {
  const collected = series.catalogBooks.filter((entry) => entry.owned).length;
  const denominator = series.catalogTotal ?? series.catalogBooks.length;
  const complete = denominator !== 0 && collected >= denominator && series.missingCatalogBooks.length === 0;
  return { collected, denominator, complete };
}
