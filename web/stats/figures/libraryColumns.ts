// Every book's fields as the statistics count them, and every reading event, read in one pass over a
// book list into parallel columns: a number per book or event in typed arrays and texts as small
// numbers, so the figures count into arrays and a large library leaves no record per book behind.
import { calendarDateFields, daySpanOfDays, isoDayNumber } from "../../data/records/calendarDates";
import { finiteNumber, isPlainObject, plainTextOrder, storedSessionsInOrder, writeCompletionDates, type Book } from "../../data/records/records";
import { perBookList, storedText, yearOf } from "./statHelpers";
import { TextIds, TrimmedTextIds } from "./textIds";

/**
 * The books' fields by list index. Numbers stored as text read as numbers and non-finite ones as
 * missing; format, genre and series are trimmed; texts are numbers into their own text lists.
 */
export interface BookColumns {
  readonly books: readonly Book[];
  /** The status as stored, into `statuses`. */
  readonly status: Int32Array;
  readonly statuses: readonly string[];
  /** The primary author as stored, into `authors`. */
  readonly author: Int32Array;
  readonly authors: readonly string[];
  /** The number of an author text some book has as stored, else -1. */
  readonly findAuthor: (text: string) => number;
  /** Into `formats`, `genres` and `seriesNames`, which hold trimmed texts, the empty one for none. */
  readonly format: Int32Array;
  readonly formats: readonly string[];
  readonly genre: Int32Array;
  readonly genres: readonly string[];
  readonly series: Int32Array;
  readonly seriesNames: readonly string[];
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
  /** The books, ascending, with additional authors listed. */
  readonly withCoauthors: readonly number[];
  /** The books, ascending, with a series catalogue snapshot. */
  readonly withSnapshot: readonly number[];
  /** The books, ascending, with a stored session not finished: only these can be being read. */
  readonly withUnfinished: readonly number[];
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

const notRead = -Infinity;

/**
 * The date texts of a pass, each read as a day number at most once. A date written "YYYY-MM-DD" is
 * found by its day number, read from its digits, rather than by hashing its text; equal texts have
 * equal numbers, and no other text has that form.
 */
class DateTexts {
  private readonly byDay = new Map<number, number>();
  private readonly others = new Map<string, number>();

  /** `texts` receives the date texts by number. */
  constructor(readonly texts: string[]) {}
  /** By number: the day number, NaN when unreadable, `notRead` until asked. */
  private readonly days: number[] = [];

  idOf(text: string): number {
    const day = isoDayNumber(text);
    if (Number.isNaN(day)) return this.otherId(text);
    let id = this.byDay.get(day);
    if (id === undefined) {
      id = this.add(text, day);
      this.byDay.set(day, id);
    }
    return id;
  }

  /** The day number of a date text, NaN when it is unreadable. */
  dayOfText(text: string): number {
    const day = isoDayNumber(text);
    return Number.isNaN(day) ? this.dayOf(this.otherId(text)) : day;
  }

  dayOf(id: number): number {
    let day = this.days[id];
    if (day === notRead) {
      day = calendarDateFields(this.texts[id])?.dayNumber ?? NaN;
      this.days[id] = day;
    }
    return day;
  }

  private otherId(text: string): number {
    let id = this.others.get(text);
    if (id === undefined) {
      id = this.add(text, notRead);
      this.others.set(text, id);
    }
    return id;
  }

  private add(text: string, day: number): number {
    this.texts.push(text);
    this.days.push(day);
    return this.texts.length - 1;
  }
}

/** Events as they are found, in list order: parallel lists of small numbers, grown as needed. */
class FoundEvents {
  count = 0;
  book: Int32Array;
  /** Into the pass's date texts. */
  date: Int32Array;
  durationDays: Int32Array;
  isReread: Uint8Array;

  constructor(expected: number) {
    const capacity = Math.max(16, expected);
    this.book = new Int32Array(capacity);
    this.date = new Int32Array(capacity);
    this.durationDays = new Int32Array(capacity);
    this.isReread = new Uint8Array(capacity);
  }

  add(book: number, date: number, durationDays: number, isReread: boolean): void {
    if (this.count === this.book.length) this.grow();
    const at = this.count++;
    this.book[at] = book;
    this.date[at] = date;
    this.durationDays[at] = durationDays;
    this.isReread[at] = isReread ? 1 : 0;
  }

  private grow(): void {
    const larger = <T extends Int32Array | Uint8Array>(list: T, make: (length: number) => T) => {
      const grown = make(list.length * 2);
      grown.set(list);
      return grown;
    };
    this.book = larger(this.book, (length) => new Int32Array(length));
    this.date = larger(this.date, (length) => new Int32Array(length));
    this.durationDays = larger(this.durationDays, (length) => new Int32Array(length));
    this.isReread = larger(this.isReread, (length) => new Uint8Array(length));
  }
}

/** A session's duration in days, 0 when it has no readable start before its finish. */
function durationOf(dates: DateTexts, startedAt: unknown, finish: number): number {
  if (typeof startedAt !== "string" || startedAt === "") return 0;
  const from = dates.dayOfText(startedAt);
  const to = dates.dayOf(finish);
  return daySpanOfDays(Number.isNaN(from) ? undefined : from, Number.isNaN(to) ? undefined : to) ?? 0;
}

/**
 * The found events ordered by finish date as text: the distinct dates are sorted and the events
 * placed by a counting sort, which keeps their list order among equal dates.
 */
function orderEvents(found: Readonly<FoundEvents>, texts: readonly string[]): EventColumns {
  // Read once: the helper's shape dies with each pass, so reading it inside the loops would not stay optimised.
  const { count, book: foundBook, date: foundDate, durationDays: foundDurations, isReread: foundRereads } = found;
  const rankOf = new Int32Array(texts.length).fill(-1);
  const finishIds: number[] = [];
  for (let i = 0; i < count; i += 1) {
    const id = foundDate[i];
    if (rankOf[id] !== -1) continue;
    rankOf[id] = 0;
    finishIds.push(id);
  }
  finishIds.sort((a, b) => plainTextOrder(texts[a], texts[b]));
  const dateCount = finishIds.length;
  const sorted: string[] = new Array<string>(dateCount);
  const dateYear = new Int32Array(dateCount);
  const dateMonth = new Uint8Array(dateCount);
  for (let rank = 0; rank < dateCount; rank += 1) {
    const text = texts[finishIds[rank]];
    rankOf[finishIds[rank]] = rank;
    sorted[rank] = text;
    const fields = calendarDateFields(text);
    dateYear[rank] = yearOf(text) ?? fields?.year ?? -1;
    dateMonth[rank] = fields?.month ?? 0;
  }
  const dateStart = new Int32Array(dateCount + 1);
  for (let i = 0; i < count; i += 1) dateStart[rankOf[foundDate[i]] + 1] += 1;
  for (let rank = 0; rank < dateCount; rank += 1) dateStart[rank + 1] += dateStart[rank];
  const next = dateStart.slice(0, dateCount);
  const book = new Int32Array(count);
  const date = new Int32Array(count);
  const durationDays = new Int32Array(count);
  const isReread = new Uint8Array(count);
  for (let i = 0; i < count; i += 1) {
    const rank = rankOf[foundDate[i]];
    const at = next[rank]++;
    book[at] = foundBook[i];
    date[at] = rank;
    durationDays[at] = foundDurations[i];
    isReread[at] = foundRereads[i];
  }
  return { count, book, date, durationDays, isReread, dates: sorted, dateYear, dateMonth, dateStart };
}

/**
 * One pass over the books. A book's events come from its stored sessions read in place, or from its
 * completion dates when it has none.
 */
function readColumns(books: readonly Book[]): BookColumns {
  const count = books.length;
  const statuses = new TextIds();
  const authors = new TextIds();
  const formats = new TrimmedTextIds();
  const genres = new TrimmedTextIds();
  const seriesNames = new TrimmedTextIds();
  const withCoauthors: number[] = [];
  const withSnapshot: number[] = [];
  const withUnfinished: number[] = [];
  // One literal with every field, the events filled in last: a record grown by spreading or by adding
  // fields gets shapes that die with it, and the pass would run unoptimised on the next list.
  const columns: Omit<BookColumns, "events"> & { events?: EventColumns } = {
    books,
    status: new Int32Array(count),
    statuses: statuses.texts,
    author: new Int32Array(count),
    authors: authors.texts,
    findAuthor: (text: string) => authors.find(text),
    format: new Int32Array(count),
    formats: formats.texts,
    genre: new Int32Array(count),
    genres: genres.texts,
    series: new Int32Array(count),
    seriesNames: seriesNames.texts,
    pages: new Float64Array(count),
    rating: new Float64Array(count),
    publicationYear: new Float64Array(count),
    addedYear: new Int32Array(count),
    owned: new Uint8Array(count),
    completions: new Int32Array(count),
    readings: new Int32Array(count),
    reviewed: new Uint8Array(count),
    withCoauthors,
    withSnapshot,
    withUnfinished,
    events: undefined,
  };
  // Held here too: read off the helper after the loop, the list made the next pass start unoptimised.
  const dateTexts: string[] = [];
  const dates = new DateTexts(dateTexts);
  // About one event for every two books, as a guess to start from.
  const found = new FoundEvents(count >> 1);
  const completed: string[] = [];
  for (let i = 0; i < count; i += 1) {
    const book = books[i];
    const status = storedText(book.status);
    columns.status[i] = statuses.idOf(status);
    columns.author[i] = authors.idOf(storedText(book.author));
    columns.format[i] = formats.idOf(book.format);
    columns.genre[i] = genres.idOf(book.genre);
    columns.series[i] = seriesNames.idOf(book.series);
    columns.pages[i] = finiteNumber(book.pages) ?? 0;
    columns.rating[i] = finiteNumber(book.rating) ?? NaN;
    columns.publicationYear[i] = finiteNumber(book.publicationYear) ?? NaN;
    columns.addedYear[i] = yearOf(book.dateAdded) ?? 0;
    columns.owned[i] = book.owned === true ? 1 : 0;
    const { additionalAuthors, review } = book;
    if (Array.isArray(additionalAuthors) && additionalAuthors.length > 0) withCoauthors.push(i);
    if (isPlainObject(book.seriesMetadata)) withSnapshot.push(i);
    if (typeof review === "string" && review.trim() !== "") columns.reviewed[i] = 1;
    const completions = writeCompletionDates(book, completed);
    columns.completions[i] = completions;
    columns.readings[i] = Math.max(completions, status === "read" ? 1 : 0);
    const sessions = storedSessionsInOrder(book);
    if (!sessions) {
      for (let j = 0; j < completions; j += 1) found.add(i, dates.idOf(completed[j]), 0, j > 0);
      continue;
    }
    let finished = 0;
    let unfinished = false;
    for (const { finishedAt, startedAt } of sessions) {
      if (typeof finishedAt !== "string" || finishedAt === "") {
        unfinished ||= !finishedAt;
        continue;
      }
      const finish = dates.idOf(finishedAt);
      found.add(i, finish, durationOf(dates, startedAt, finish), finished > 0);
      finished += 1;
    }
    if (unfinished) withUnfinished.push(i);
  }
  columns.events = orderEvents(found, dateTexts);
  return columns as BookColumns;
}

/**
 * The columns of a book list, shared by all figures and goals called for the same list: read them,
 * never change them.
 */
export const libraryColumns: (books: readonly Book[]) => BookColumns = perBookList(readColumns);
