// Each book's fields as the statistics count them, read once per book object and kept from one list to
// the next: records are values (a changed book is a new object, a changed library a new list of mostly
// the same objects), so a new list reads only its new objects. Texts are numbered for the whole page,
// so a row holds numbers only, in typed arrays shared by all rows.
import { finiteNumber, isPlainObject, storedSessionsInOrder, writeCompletionDates, type Book, type ReadingSession } from "../../data/records/records";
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
/** It has a series completion override or a volume text, which its series' checklist reads. */
export const seriesDetailFlag = 16;

// The fractional fields of a row: the page count (0 for none), the rating and the publication year (NaN for none).
export const pagesField = 0;
export const ratingField = 1;
export const publicationYearField = 2;
const fractionalFields = 3;

/** A question asked of each book as its row is read, while the book is at hand (see `BookRows.askOfNewRows`). */
export interface RowQuestion {
  answerRow(generation: number, slot: number, book: Book): void;
}

/** Rows as one typed array per field, a slot each, grown as needed; a row is never changed once written. */
export class RowSlab {
  count = 0;
  /** By whole-number field: the column of its values. */
  wholes: Int32Array[];
  /** By fractional field: the column of its values. */
  fractions: Float64Array[];
  /** Pairs: a finish date's number and the inclusive days from start to finish, 0 when not measurable. */
  events: Int32Array;
  eventLength = 0;
  /** Numbers of trimmed contributor names. */
  coauthors: Int32Array;
  coauthorLength = 0;
  /** By slot of a book being read: a copy of the session being read, as `openSession` gives it. */
  readonly openSessions = new Map<number, ReadingSession>();

  constructor(readonly capacity: number) {
    this.wholes = Array.from({ length: wholeFields }, () => new Int32Array(capacity));
    this.fractions = Array.from({ length: fractionalFields }, () => new Float64Array(capacity));
    this.events = new Int32Array(capacity);
    this.coauthors = new Int32Array(Math.max(16, capacity >> 3));
  }

  /** Empties the slab for new rows, keeping its arrays: fresh memory is slow to touch the first time. */
  reset(): this {
    this.count = 0;
    this.eventLength = 0;
    this.coauthorLength = 0;
    this.openSessions.clear();
    return this;
  }

  /** A new slot, its events and co-authors appended after it. */
  nextSlot(): number {
    if (this.count === this.wholes[0].length) {
      this.wholes = this.wholes.map((column) => grown(column, column.length * 2));
      this.fractions = this.fractions.map((column) => grown(column, column.length * 2));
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
    const open = from.openSessions.get(slot);
    if (open) this.openSessions.set(to, open);
    for (let field = 0; field < wholeFields; field += 1) this.wholes[field][to] = from.wholes[field][slot];
    for (let field = 0; field < fractionalFields; field += 1) this.fractions[field][to] = from.fractions[field][slot];
    const firstEvent = from.wholes[firstEventField][slot];
    this.wholes[firstEventField][to] = this.eventLength;
    for (let e = 0; e < from.wholes[eventCountField][slot] * 2; e += 2) {
      this.addEvent(from.events[firstEvent + e], from.events[firstEvent + e + 1]);
    }
    const firstCoauthor = from.wholes[firstCoauthorField][slot];
    this.wholes[firstCoauthorField][to] = this.coauthorLength;
    for (let c = 0; c < from.wholes[coauthorCountField][slot]; c += 1) this.addCoauthor(from.coauthors[firstCoauthor + c]);
    return to;
  }
}

function grown<T extends Int32Array | Float64Array>(list: T, length: number): T {
  const larger = new (list.constructor as new (length: number) => T)(length);
  larger.set(list);
  return larger;
}

/** `finiteNumber` of the value, else `missing`; a stored number is taken without a call. */
const numberOr = (value: unknown, missing: number): number => (typeof value === "number" && Number.isFinite(value) ? value : (finiteNumber(value) ?? missing));

/** The text number of a field of a row, -1 without a row. */
const textAt = (wholes: readonly Int32Array[] | undefined, field: number, slot: number): number => (wholes === undefined ? -1 : wholes[field][slot]);

/**
 * How far past its old place a book is looked for in the last list, past books taken out: far for the
 * first book after one found (a run of books deleted together), near while none are found (a new list).
 */
const farAhead = 1024;
const nearAhead = 8;

/**
 * The rows of the books of the last list the statistics read, with the page-wide text numbers. A new
 * list is matched against the last one in order: the library keeps its books in place when one
 * changes (a changed book is a new object, given a new row), adds new ones at the end and closes up
 * behind a deleted one, so its unchanged books are found where they were and keep their rows. Rows
 * live in the current slab; when it holds many more rows than the lists need, a new one is begun
 * and the rows still needed are copied over.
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

  /** Counts the slabs begun: a slot names one book's row only within its slab. */
  generation = 0;
  slab = new RowSlab(1024);
  /** The slab before the current one, emptied and filled again when a new slab is begun. */
  private spareSlab: RowSlab | undefined;
  /** The books of the last list and their slots; two lists are kept, so neither is made anew per list. */
  private lastBooks: (Book | undefined)[] = [];
  private spareBooks: (Book | undefined)[] = [];
  private lastSlots = new Int32Array(0);
  /** Reused for every book's completion dates. */
  private readonly completed: string[] = [];
  /** Asked of every book read into a row. */
  private questions: readonly RowQuestion[] = [];
  /** Counts the lists read, so that only the last one's going lets its books go. */
  private listsRead = 0;
  /**
   * Once nothing holds the last list any more, its books are let go: after the library is read again
   * they are all new objects, and the statistics may not be asked for again for a long while.
   */
  private readonly lastListGone = new FinalizationRegistry<number>((list) => {
    if (list === this.listsRead) this.lastBooks.length = 0;
  });

  /** The slot of every book of the list, by list index; a book not in the last list is read now. */
  slotsOf(books: readonly Book[]): Int32Array {
    const { lastBooks, lastSlots } = this;
    const found = this.placesInLastList(books);
    let missing = 0;
    for (let i = 0; i < books.length; i += 1) if (found[i] < 0) missing += 1;
    const lastSlab = this.slab;
    // A slab that cannot take the new rows gives way to one holding only this list's, so it never grows.
    if (lastSlab.count + missing > lastSlab.capacity) this.beginSlab(books.length);
    const copiedFrom = this.slab === lastSlab ? undefined : lastSlab;
    const slots = new Int32Array(books.length);
    // A book read now most likely stands where a book of the last list stood, as many places past the
    // last book found: a library read again is the same books in the same order, and an edited book
    // keeps its place. That book's row tells what its texts probably are.
    let shift = 0;
    for (let i = 0; i < books.length; i += 1) {
      const place = found[i];
      if (place < 0) {
        const likelyPlace = i + shift;
        slots[i] = this.readRow(books[i], lastSlab, likelyPlace < lastSlots.length ? lastSlots[likelyPlace] : -1);
        continue;
      }
      shift = place - i;
      slots[i] = copiedFrom ? this.slab.copyRow(copiedFrom, lastSlots[place]) : lastSlots[place];
    }
    // The list before last is let go, so only the last list's books are held here.
    const listed = this.spareBooks;
    listed.length = books.length;
    for (let i = 0; i < books.length; i += 1) listed[i] = books[i];
    lastBooks.fill(undefined);
    this.spareBooks = lastBooks;
    this.lastBooks = listed;
    this.lastSlots = slots;
    this.listsRead += 1;
    this.lastListGone.register(books, this.listsRead);
    return slots;
  }

  /**
   * The questions to ask of each book as its row is read from now on, in place of those given before:
   * those asked of the last list are likely asked of the next, and a library read again is then not
   * gone through a second time.
   */
  askOfNewRows(questions: readonly RowQuestion[]): void {
    this.questions = questions;
  }

  /** For each book of the list, its place in the last list, or -1 when it is not found there. */
  private placesInLastList(books: readonly Book[]): Int32Array {
    const { lastBooks } = this;
    const found = new Int32Array(books.length);
    let place = 0;
    let ahead = farAhead;
    for (let i = 0; i < books.length; i += 1) {
      const book = books[i];
      let at = place;
      const end = Math.min(place + ahead, lastBooks.length);
      while (at < end && lastBooks[at] !== book) at += 1;
      if (at === end) {
        found[i] = -1;
        ahead = nearAhead;
        continue;
      }
      found[i] = at;
      place = at + 1;
      ahead = farAhead;
    }
    return found;
  }

  /** Begins a slab with room for a list of this length and as many more rows again, reusing the spare one. */
  private beginSlab(length: number): void {
    const capacity = 2 * length + 1024;
    const spare = this.spareSlab;
    this.spareSlab = this.slab;
    this.slab = spare !== undefined && spare.capacity >= capacity && spare.capacity <= 2 * capacity ? spare.reset() : new RowSlab(capacity);
    this.generation += 1;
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

  /** Reads the book into a new row; its texts are first compared with those of the `likely` row of `likelySlab`, if any. */
  private readRow(book: Book, likelySlab: RowSlab, likely: number): number {
    const { slab, completed, dates } = this;
    const slot = slab.nextSlot();
    const { wholes, fractions } = slab;
    const was = likely < 0 ? undefined : likelySlab.wholes;
    const status = storedText(book.status);
    const author = this.authors.idOf(storedText(book.author), textAt(was, authorField, likely));
    wholes[statusField][slot] = this.statuses.idOf(status, textAt(was, statusField, likely));
    wholes[authorField][slot] = author;
    wholes[formatField][slot] = this.formats.idOf(book.format, textAt(was, formatField, likely));
    wholes[genreField][slot] = this.genres.idOf(book.genre, textAt(was, genreField, likely));
    wholes[seriesField][slot] = this.seriesNames.idOf(book.series, textAt(was, seriesField, likely));
    wholes[addedYearField][slot] = yearOf(book.dateAdded) ?? 0;
    fractions[pagesField][slot] = numberOr(book.pages, 0);
    fractions[ratingField][slot] = numberOr(book.rating, NaN);
    fractions[publicationYearField][slot] = numberOr(book.publicationYear, NaN);
    const { review } = book;
    let flags = book.owned === true ? ownedFlag : 0;
    if (typeof review === "string" && review.trim() !== "") flags |= reviewedFlag;
    if (isPlainObject(book.seriesMetadata)) flags |= snapshotFlag;
    const { seriesVolume } = book;
    if (isPlainObject(book.seriesCompletionOverride) || (typeof seriesVolume === "string" && seriesVolume !== "")) flags |= seriesDetailFlag;
    const completions = writeCompletionDates(book, completed);
    wholes[completionsField][slot] = completions;
    wholes[readingsField][slot] = Math.max(completions, status === "read" ? 1 : 0);
    wholes[firstEventField][slot] = slab.eventLength;
    const sessions = storedSessionsInOrder(book);
    let events = 0;
    if (!sessions) {
      for (; events < completions; events += 1) slab.addEvent(dates.idOf(completed[events]), 0);
    } else {
      let open: Readonly<ReadingSession> | undefined;
      for (const session of sessions) {
        const { finishedAt, startedAt } = session;
        if (typeof finishedAt !== "string" || finishedAt === "") {
          if (!finishedAt) open = session;
          continue;
        }
        const finish = dates.idOf(finishedAt);
        slab.addEvent(finish, this.durationOf(startedAt, finish));
        events += 1;
      }
      // The last one not finished, copied as the book's sessions in reading order are given.
      if (open) {
        flags |= unfinishedFlag;
        slab.openSessions.set(slot, { ...open });
      }
    }
    wholes[flagsField][slot] = flags;
    wholes[eventCountField][slot] = events;
    wholes[firstCoauthorField][slot] = slab.coauthorLength;
    wholes[coauthorCountField][slot] = this.readCoauthors(book.additionalAuthors, author, likelySlab, likely);
    for (const question of this.questions) question.answerRow(this.generation, slot, book);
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
   * Appends the trimmed names of the co-authors that count for the book: not blank, not the name of
   * its own author (by number), each once. Returns how many. The `likely` row's co-authors, in the
   * order they were kept, are the names these probably are.
   */
  private readCoauthors(coauthors: unknown, author: number, likelySlab: RowSlab, likely: number): number {
    if (!Array.isArray(coauthors) || coauthors.length === 0) return 0;
    const { slab } = this;
    const ownName = this.authorName(author);
    const first = slab.coauthorLength;
    const likelyFirst = likely < 0 ? 0 : likelySlab.wholes[firstCoauthorField][likely];
    const likelyCount = likely < 0 ? 0 : likelySlab.wholes[coauthorCountField][likely];
    for (const name of coauthors as unknown[]) {
      if (typeof name !== "string") continue;
      const trimmed = name.trim();
      if (trimmed === "") continue;
      const kept = slab.coauthorLength - first;
      const id = this.names.idOf(trimmed, kept < likelyCount ? likelySlab.coauthors[likelyFirst + kept] : -1);
      let counted = id === ownName;
      for (let c = first; c < slab.coauthorLength && !counted; c += 1) counted = slab.coauthors[c] === id;
      if (!counted) slab.addCoauthor(id);
    }
    return slab.coauthorLength - first;
  }
}

/** The rows of the page: one store for every list the statistics are asked about. */
export const pageRows = new BookRows();
