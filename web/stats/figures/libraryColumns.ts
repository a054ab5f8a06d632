// Every book's fields as the statistics count them, and every reading event, gathered for one book
// list into parallel columns: a number per book or event in typed arrays and texts as small numbers,
// so the figures count into arrays. Each book is read once into its page-wide row; a list only
// gathers the rows of its books and numbers their texts in the order this list first shows them.
import type { Book, ReadingSession } from "../../data/records/records";
import {
  addedYearField,
  authorField,
  coauthorCountField,
  completionsField,
  eventCountField,
  firstCoauthorField,
  firstEventField,
  flagsField,
  formatField,
  genreField,
  ownedFlag,
  pageRows,
  pagesField,
  publicationYearField,
  ratingField,
  readingsField,
  reviewedFlag,
  seriesDetailFlag,
  seriesField,
  snapshotFlag,
  statusField,
  unfinishedFlag,
} from "./bookRows";
import { perBookList } from "./statHelpers";

/**
 * The books' fields by list index. Numbers stored as text read as numbers and non-finite ones as
 * missing; format, genre and series are trimmed; texts are numbers into their own text lists.
 */
export interface BookColumns {
  readonly books: readonly Book[];
  /** Each book's slot among the page-wide rows of `rowGeneration`. */
  readonly slots: Int32Array;
  readonly rowGeneration: number;
  /** The status as stored, into `statuses`. */
  readonly status: Int32Array;
  readonly statuses: readonly string[];
  /** The primary author as stored, into `authors`. */
  readonly author: Int32Array;
  readonly authors: readonly string[];
  /** By author number: its page-wide number (see `pageRows`). */
  readonly authorIds: readonly number[];
  /** Into `formats`, `genres` and `seriesNames`, which hold trimmed texts, the empty one for none. */
  readonly format: Int32Array;
  readonly formats: readonly string[];
  readonly genre: Int32Array;
  readonly genres: readonly string[];
  readonly series: Int32Array;
  readonly seriesNames: readonly string[];
  /** By series number: its page-wide number. */
  readonly seriesIds: readonly number[];
  /** The page count, 0 when the book has none. */
  readonly pages: Float64Array;
  /** NaN when the book has none. */
  readonly rating: Float64Array;
  /** NaN when the book has none. */
  readonly publicationYear: Float64Array;
  /** The year of `dateAdded`, 0 when it has none. */
  readonly addedYear: Int32Array;
  /** 1 when owned. */
  readonly owned: Uint8Array;
  /** Distinct completion dates. */
  readonly completions: Int32Array;
  /** Completions, and at least one when the status is "read". */
  readonly readings: Int32Array;
  /** 1 when the review is not blank. */
  readonly reviewed: Uint8Array;
  /**
   * The books, ascending, with co-authors that count: trimmed, not blank, not the book's own author,
   * each once. Theirs are the page-wide name numbers in `coauthorNames` up to `coauthorEnds` of each.
   */
  readonly withCoauthors: readonly number[];
  readonly coauthorNames: readonly number[];
  readonly coauthorEnds: readonly number[];
  /** The books, ascending, with a series catalogue snapshot. */
  readonly withSnapshot: readonly number[];
  /** The books, ascending, with a series completion override or a volume text. */
  readonly withSeriesDetail: readonly number[];
  /** The books, ascending, with a stored session not finished: the books being read. */
  readonly withUnfinished: readonly number[];
  /** For each of those, a copy of its session being read (`openSession`): kept with the book's row. */
  readonly openSessions: readonly ReadingSession[];
  readonly events: EventColumns;
}

/**
 * Every reading event by index, ascending by finish date (books in list order among equal dates),
 * and the distinct finish dates in that order, each with its year and month read once.
 */
export interface EventColumns {
  readonly count: number;
  /** The event's book, as an index into the book list and the book columns. */
  readonly book: Int32Array;
  /** The finish date, as an index into `dates`. */
  readonly date: Int32Array;
  /** Inclusive days from start to finish, 0 when not measurable. */
  readonly durationDays: Int32Array;
  /** 1 for every finished session of a book after its first. */
  readonly isReread: Uint8Array;
  /** The distinct finish dates, ascending as text. */
  readonly dates: readonly string[];
  /** The year of each date, -1 when it yields none. */
  readonly dateYear: Int32Array;
  /** The month of each date, 1 to 12, or 0 when it is not a readable date. */
  readonly dateMonth: Uint8Array;
  /** The events finished on `dates[d]` are those from `dateStart[d]` up to `dateStart[d + 1]`. */
  readonly dateStart: Int32Array;
}

/** A text column of a list: each book's number, and the texts in the order the list first shows them. */
interface TextColumn {
  ids: Int32Array;
  texts: string[];
  /** By number: the text's page-wide number. */
  pageIds: number[];
}

// Each column is gathered by a loop of its own: small loops over typed arrays stay optimised from
// one list to the next, where one loop doing everything did not.

function textColumn(slots: Int32Array, pageIdOf: Int32Array, pageTexts: readonly string[]): TextColumn {
  const ids = new Int32Array(slots.length);
  const local = new Int32Array(pageTexts.length).fill(-1);
  const texts: string[] = [];
  const pageIds: number[] = [];
  for (let i = 0; i < slots.length; i += 1) {
    const pageId = pageIdOf[slots[i]];
    let id = local[pageId];
    if (id < 0) {
      id = texts.length;
      local[pageId] = id;
      texts.push(pageTexts[pageId]);
      pageIds.push(pageId);
    }
    ids[i] = id;
  }
  return { ids, texts, pageIds };
}

function wholeColumn(slots: Int32Array, values: Int32Array): Int32Array {
  const column = new Int32Array(slots.length);
  for (let i = 0; i < slots.length; i += 1) column[i] = values[slots[i]];
  return column;
}

function fractionalColumn(slots: Int32Array, values: Float64Array): Float64Array {
  const column = new Float64Array(slots.length);
  for (let i = 0; i < slots.length; i += 1) column[i] = values[slots[i]];
  return column;
}

function flagColumn(slots: Int32Array, flags: Int32Array, flag: number): Uint8Array {
  const column = new Uint8Array(slots.length);
  for (let i = 0; i < slots.length; i += 1) column[i] = flags[slots[i]] & flag ? 1 : 0;
  return column;
}

/** The books, ascending, whose row has the flag. */
function booksFlagged(slots: Int32Array, flags: Int32Array, flag: number): number[] {
  const flagged: number[] = [];
  for (let i = 0; i < slots.length; i += 1) if (flags[slots[i]] & flag) flagged.push(i);
  return flagged;
}

interface Coauthors {
  withCoauthors: number[];
  coauthorNames: number[];
  coauthorEnds: number[];
}

function coauthorsOf(slots: Int32Array, firsts: Int32Array, counts: Int32Array, names: Int32Array): Coauthors {
  const withCoauthors: number[] = [];
  const coauthorNames: number[] = [];
  const coauthorEnds: number[] = [];
  for (let i = 0; i < slots.length; i += 1) {
    const count = counts[slots[i]];
    if (count === 0) continue;
    const first = firsts[slots[i]];
    withCoauthors.push(i);
    for (let c = first; c < first + count; c += 1) coauthorNames.push(names[c]);
    coauthorEnds.push(coauthorNames.length);
  }
  return { withCoauthors, coauthorNames, coauthorEnds };
}

/**
 * The events of the rows ordered by finish date as text: the distinct dates are taken in the
 * page-wide text order and the events placed by a counting sort, which keeps list order among
 * equal dates.
 */
function orderEvents(slots: Int32Array, firsts: Int32Array, counts: Int32Array, rowEvents: Int32Array): EventColumns {
  const pageDates = pageRows.dates;
  const eventsOnDate = new Int32Array(pageDates.size);
  let count = 0;
  let dateCount = 0;
  for (let i = 0; i < slots.length; i += 1) {
    const first = firsts[slots[i]];
    const end = first + 2 * counts[slots[i]];
    for (let e = first; e < end; e += 2) {
      if (eventsOnDate[rowEvents[e]]++ === 0) dateCount += 1;
      count += 1;
    }
  }
  const rankOf = new Int32Array(eventsOnDate.length);
  const dates: string[] = new Array<string>(dateCount);
  const dateYear = new Int32Array(dateCount);
  const dateMonth = new Uint8Array(dateCount);
  const dateStart = new Int32Array(dateCount + 1);
  let rank = 0;
  for (const id of pageDates.ascending()) {
    const on = eventsOnDate[id];
    if (on === 0) continue;
    rankOf[id] = rank;
    dates[rank] = pageDates.texts[id];
    dateYear[rank] = pageDates.yearOf(id);
    dateMonth[rank] = pageDates.monthOf(id);
    dateStart[rank + 1] = dateStart[rank] + on;
    rank += 1;
  }
  const next = dateStart.slice(0, dateCount);
  const book = new Int32Array(count);
  const date = new Int32Array(count);
  const durationDays = new Int32Array(count);
  const isReread = new Uint8Array(count);
  for (let i = 0; i < slots.length; i += 1) {
    const first = firsts[slots[i]];
    const end = first + 2 * counts[slots[i]];
    for (let e = first; e < end; e += 2) {
      const dateRank = rankOf[rowEvents[e]];
      const to = next[dateRank]++;
      book[to] = i;
      date[to] = dateRank;
      durationDays[to] = rowEvents[e + 1];
      isReread[to] = e === first ? 0 : 1;
    }
  }
  return { count, book, date, durationDays, isReread, dates, dateYear, dateMonth, dateStart };
}

/** The rows of the list's books gathered column by column. */
function readColumns(books: readonly Book[]): BookColumns {
  const slots = pageRows.slotsOf(books);
  const { wholes, fractions, events, coauthors } = pageRows.slab;
  const flags = wholes[flagsField];
  const status = textColumn(slots, wholes[statusField], pageRows.statuses.texts);
  const author = textColumn(slots, wholes[authorField], pageRows.authors.texts);
  const format = textColumn(slots, wholes[formatField], pageRows.formats.texts);
  const genre = textColumn(slots, wholes[genreField], pageRows.genres.texts);
  const series = textColumn(slots, wholes[seriesField], pageRows.seriesNames.texts);
  const withUnfinished = booksFlagged(slots, flags, unfinishedFlag);
  const { withCoauthors, coauthorNames, coauthorEnds } = coauthorsOf(slots, wholes[firstCoauthorField], wholes[coauthorCountField], coauthors);
  return {
    books,
    slots,
    rowGeneration: pageRows.generation,
    status: status.ids,
    statuses: status.texts,
    author: author.ids,
    authors: author.texts,
    authorIds: author.pageIds,
    format: format.ids,
    formats: format.texts,
    genre: genre.ids,
    genres: genre.texts,
    series: series.ids,
    seriesNames: series.texts,
    seriesIds: series.pageIds,
    pages: fractionalColumn(slots, fractions[pagesField]),
    rating: fractionalColumn(slots, fractions[ratingField]),
    publicationYear: fractionalColumn(slots, fractions[publicationYearField]),
    addedYear: wholeColumn(slots, wholes[addedYearField]),
    owned: flagColumn(slots, flags, ownedFlag),
    completions: wholeColumn(slots, wholes[completionsField]),
    readings: wholeColumn(slots, wholes[readingsField]),
    reviewed: flagColumn(slots, flags, reviewedFlag),
    withCoauthors,
    coauthorNames,
    coauthorEnds,
    withSnapshot: booksFlagged(slots, flags, snapshotFlag),
    withSeriesDetail: booksFlagged(slots, flags, seriesDetailFlag),
    withUnfinished,
    openSessions: withUnfinished.map((index) => pageRows.slab.openSessions.get(slots[index]) as ReadingSession),
    events: orderEvents(slots, wholes[firstEventField], wholes[eventCountField], events),
  };
}

/**
 * The columns of a book list, shared by all figures and goals called for the same list: read them,
 * never change them.
 */
export const libraryColumns: (books: readonly Book[]) => BookColumns = perBookList(readColumns);
