// Each book's fields as the statistics count them, read once per book object and kept while it lives:
// records are values (a changed book is a new object, a changed library a new list of mostly the same
// objects), so a new list costs one lookup per unchanged book. Texts are numbered for the whole page,
// so a row holds numbers only, in typed arrays shared by all rows.
import { finiteNumber, isPlainObject, storedSessionsInOrder, writeCompletionDates, type Book } from "../../data/records/records";
import { daySpanOfDays } from "../../data/records/calendarDates";
import { DateTexts } from "./dateTexts";
import { storedText, yearOf } from "./statHelpers";
import { TextIds, TrimmedTextIds } from "./textIds";

// The whole-number fields of a row, by their place in it.
export const statusField = 0;
export const authorField = 1;
export const formatField = 2;
export const genreField = 3;
export const seriesField = 4;
/** The year of `dateAdded`, 0 when it has none. */
export const addedYearField = 5;
/** Distinct completion dates. */
export const completionsField = 6;
/** Completions, and at least one when the status is "read". */
export const readingsField = 7;
export const flagsField = 8;
/** The row's events are `eventCount` pairs from `firstEvent` in the event list: date number, days. */
export const firstEventField = 9;
export const eventCountField = 10;
/** The row's co-authors are `coauthorCount` name numbers from `firstCoauthor` in the co-author list. */
export const firstCoauthorField = 11;
export const coauthorCountField = 12;
const wholeFields = 13;

// The flags of a row.
export const ownedFlag = 1;
/** The review is not blank. */
export const reviewedFlag = 2;
/** It has a series catalogue snapshot. */
export const snapshotFlag = 4;
/** A stored session is not finished: the book is being read. */
export const unfinishedFlag = 8;

// The fractional fields of a row: the page count (0 for none), the rating and the publication year (NaN for none).
export const pagesField = 0;
export const ratingField = 1;
export const publicationYearField = 2;
const fractionalFields = 3;

/** Rows in parallel typed arrays, a slot each, grown as needed; a row is never changed once written. */
export class RowSlab {
  count = 0;
  wholes: Int32Array;
  fractions: Float64Array;
  /** Pairs: a finish date's number and the inclusive days from start to finish, 0 when not measurable. */
  events: Int32Array;
  eventLength = 0;
  /** Numbers of trimmed contributor names. */
  coauthors: Int32Array;
  coauthorLength = 0;

  constructor(capacity: number) {
    this.wholes = new Int32Array(capacity * wholeFields);
    this.fractions = new Float64Array(capacity * fractionalFields);
    this.events = new Int32Array(capacity);
    this.coauthors = new Int32Array(Math.max(16, capacity >> 3));
  }

  /** A new slot, its events and co-authors appended after it. */
  nextSlot(): number {
    if (this.count * wholeFields === this.wholes.length) {
      this.wholes = grown(this.wholes, this.wholes.length * 2);
      this.fractions = grown(this.fractions, this.fractions.length * 2);
    }
    return this.count++;
  }

  addEvent(date: number, days: number): void {
    if (this.eventLength + 2 > this.events.length) this.events = grown(this.events, this.events.length * 2 + 2);
    this.events[this.eventLength++] = date;
    this.events[this.eventLength++] = days;
  }

  addCoauthor(name: number): void {
    if (this.coauthorLength === this.coauthors.length) this.coauthors = grown(this.coauthors, this.coauthors.length * 2);
    this.coauthors[this.coauthorLength++] = name;
  }

  /** Copies a row of another slab into a new slot of this one. */
  copyRow(from: RowSlab, slot: number): number {
    const to = this.nextSlot();
    this.wholes.set(from.wholes.subarray(slot * wholeFields, (slot + 1) * wholeFields), to * wholeFields);
    this.fractions.set(from.fractions.subarray(slot * fractionalFields, (slot + 1) * fractionalFields), to * fractionalFields);
    const wholes = this.wholes;
    const at = to * wholeFields;
    const firstEvent = wholes[at + firstEventField];
    wholes[at + firstEventField] = this.eventLength;
    for (let e = 0; e < wholes[at + eventCountField] * 2; e += 2) {
      this.addEvent(from.events[firstEvent + e], from.events[firstEvent + e + 1]);
    }
    const firstCoauthor = wholes[at + firstCoauthorField];
    wholes[at + firstCoauthorField] = this.coauthorLength;
    for (let c = 0; c < wholes[at + coauthorCountField]; c += 1) this.addCoauthor(from.coauthors[firstCoauthor + c]);
    return to;
  }
}

function grown<T extends Int32Array | Float64Array>(list: T, length: number): T {
  const larger = new (list.constructor as new (length: number) => T)(length);
  larger.set(list);
  return larger;
}

/** Row numbers stay below this, so they are small integers; past it the rows start again. */
const rowNumberLimit = 2 ** 30;

/**
 * The rows of every book the statistics have read, with the page-wide text numbers. Rows live in the
 * current slab; when it holds many more rows than the lists need, a new one is begun, and the rows
 * the next list still needs are copied over from the old one, which is then dropped.
 */
export class BookRows {
  readonly statuses = new TextIds();
  readonly authors = new TextIds();
  readonly formats = new TrimmedTextIds();
  readonly genres = new TrimmedTextIds();
  readonly seriesNames = new TrimmedTextIds();
  /** Trimmed, non-blank contributor names: primary authors and co-authors alike. */
  readonly names = new TextIds();
  readonly dates = new DateTexts();
  /** By author number: the number of its trimmed name, -1 when blank, -2 until asked. */
  private readonly nameOfAuthor: number[] = [];

  /** Book to row number; the row is in the current slab when the number is at least `base`. */
  private rowOf = new WeakMap<Book, number>();
  private base = 0;
  /** Counts the slabs begun: a slot names one book's row only within its slab. */
  generation = 0;
  slab = new RowSlab(1024);
  private previous: { base: number; slab: RowSlab } | undefined;
  /** Reused for every book's completion dates. */
  private readonly completed: string[] = [];

  /** Called before the slots of a list are asked for. */
  beginList(length: number): void {
    if (this.slab.count <= 2 * length + 1024) return;
    const next = this.base + this.slab.count;
    if (next + 2 * length + 1024 >= rowNumberLimit) {
      this.rowOf = new WeakMap();
      this.base = 0;
      this.previous = undefined;
    } else {
      this.previous = { base: this.base, slab: this.slab };
      this.base = next;
    }
    this.slab = new RowSlab(2 * length + 1024);
    this.generation += 1;
  }

  /** Called once the slots of a list are all known: the old slab is needed no longer. */
  endList(): void {
    this.previous = undefined;
  }

  /** The book's slot in the current slab, its row read now when the book has none. */
  slotOf(book: Book): number {
    const number = this.rowOf.get(book);
    if (number !== undefined && number >= this.base) return number - this.base;
    const { previous } = this;
    const slot =
      number !== undefined && previous !== undefined && number >= previous.base
        ? this.slab.copyRow(previous.slab, number - previous.base)
        : this.readRow(book);
    this.rowOf.set(book, this.base + slot);
    return slot;
  }

  /** The number of the trimmed name of the author with this number, -1 when it is blank. */
  authorName(author: number): number {
    const { nameOfAuthor } = this;
    while (nameOfAuthor.length <= author) nameOfAuthor.push(-2);
    let name = nameOfAuthor[author];
    if (name === -2) {
      const trimmed = this.authors.texts[author].trim();
      name = trimmed === "" ? -1 : this.names.idOf(trimmed);
      nameOfAuthor[author] = name;
    }
    return name;
  }

  private readRow(book: Book): number {
    const { slab, completed, dates } = this;
    const slot = slab.nextSlot();
    const at = slot * wholeFields;
    const wholes = slab.wholes;
    const status = storedText(book.status);
    const author = this.authors.idOf(storedText(book.author));
    wholes[at + statusField] = this.statuses.idOf(status);
    wholes[at + authorField] = author;
    wholes[at + formatField] = this.formats.idOf(book.format);
    wholes[at + genreField] = this.genres.idOf(book.genre);
    wholes[at + seriesField] = this.seriesNames.idOf(book.series);
    wholes[at + addedYearField] = yearOf(book.dateAdded) ?? 0;
    const fractions = slab.fractions;
    const numbersAt = slot * fractionalFields;
    fractions[numbersAt + pagesField] = finiteNumber(book.pages) ?? 0;
    fractions[numbersAt + ratingField] = finiteNumber(book.rating) ?? NaN;
    fractions[numbersAt + publicationYearField] = finiteNumber(book.publicationYear) ?? NaN;
    const { review } = book;
    let flags = book.owned === true ? ownedFlag : 0;
    if (typeof review === "string" && review.trim() !== "") flags |= reviewedFlag;
    if (isPlainObject(book.seriesMetadata)) flags |= snapshotFlag;
    wholes[at + flagsField] = flags;
    const completions = writeCompletionDates(book, completed);
    wholes[at + completionsField] = completions;
    wholes[at + readingsField] = Math.max(completions, status === "read" ? 1 : 0);
    wholes[at + firstEventField] = slab.eventLength;
    const sessions = storedSessionsInOrder(book);
    let events = 0;
    if (!sessions) {
      for (; events < completions; events += 1) slab.addEvent(dates.idOf(completed[events]), 0);
    } else {
      for (const { finishedAt, startedAt } of sessions) {
        if (typeof finishedAt !== "string" || finishedAt === "") {
          if (!finishedAt) wholes[at + flagsField] |= unfinishedFlag;
          continue;
        }
        const finish = dates.idOf(finishedAt);
        slab.addEvent(finish, this.durationOf(startedAt, finish));
        events += 1;
      }
    }
    wholes[at + eventCountField] = events;
    wholes[at + firstCoauthorField] = slab.coauthorLength;
    wholes[at + coauthorCountField] = this.readCoauthors(book.additionalAuthors, this.authorName(author));
    return slot;
  }

  /** A session's duration in days, 0 when it has no readable start before its finish. */
  private durationOf(startedAt: unknown, finish: number): number {
    if (typeof startedAt !== "string" || startedAt === "") return 0;
    const from = this.dates.dayOfText(startedAt);
    const to = this.dates.dayOf(finish);
    return daySpanOfDays(Number.isNaN(from) ? undefined : from, Number.isNaN(to) ? undefined : to) ?? 0;
  }

  /**
   * Appends the trimmed names of the co-authors that count for the book: not blank, not its own
   * author's name, each once. Returns how many.
   */
  private readCoauthors(coauthors: unknown, ownName: number): number {
    if (!Array.isArray(coauthors) || coauthors.length === 0) return 0;
    const { slab } = this;
    const first = slab.coauthorLength;
    for (const name of coauthors as unknown[]) {
      if (typeof name !== "string") continue;
      const trimmed = name.trim();
      if (trimmed === "") continue;
      const id = this.names.idOf(trimmed);
      let counted = id === ownName;
      for (let c = first; c < slab.coauthorLength && !counted; c += 1) counted = slab.coauthors[c] === id;
      if (!counted) slab.addCoauthor(id);
    }
    return slab.coauthorLength - first;
  }
}

/** The rows of the page: one store for every list the statistics are asked about. */
export const pageRows = new BookRows();

export { wholeFields, fractionalFields };
