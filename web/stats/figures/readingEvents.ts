// Reading events: one per finished reading session, the unit of every dated reading figure and of
// goal progress.
import { dayNumber, daySpanOfDays, parseCalendarDate } from "../../data/records/calendarDates";
import { storedSessionsInOrder, type Book } from "../../data/records/records";
import { libraryFacts, type BookFacts } from "./libraryFacts";
import { perBookList, plainTextOrder, yearOf } from "./statHelpers";

/** One finished reading of one book. */
export interface ReadingEvent {
  bookId: string;
  /** The book's primary author as stored. */
  author: string;
  /** The session's finish date. */
  date: string;
  /** Absent when the date yields no year; such an event stays out of every per-year figure. */
  year?: number;
  /** 1 to 12, or 0 when the date is not a readable date. */
  month: number;
  /** The book's length (not the session's progress), 0 when unknown. */
  pages: number;
  /** False for the book's first finished session, true for every later one. */
  isReread: boolean;
  /** Inclusive days from start to finish; absent when not measurable. */
  durationDays?: number;
}

/**
 * Every event and, at the same index, its book's facts, for figures that read the book's current
 * fields; two parallel lists rather than a pair object per event.
 */
export interface EventColumns {
  readonly events: readonly Readonly<ReadingEvent>[];
  readonly facts: readonly Readonly<BookFacts>[];
}

/** The events finished on one date, with that date's year and month, read once. */
interface DateGroup {
  year?: number;
  month: number;
  events: ReadingEvent[];
  facts: Readonly<BookFacts>[];
}

function dateGroup(date: string): DateGroup {
  const local = parseCalendarDate(date);
  return { year: yearOf(date) ?? local?.getFullYear(), month: local ? local.getMonth() + 1 : 0, events: [], facts: [] };
}

/** Day numbers of the texts seen so far: a library repeats its dates, so each is read once. */
function dayNumberReader(): (text: unknown) => number | undefined {
  const days = new Map<unknown, number | undefined>();
  return (text) => {
    // One lookup for a known readable date; `has` only tells a known unreadable one from a new text.
    const known = days.get(text);
    if (known !== undefined || days.has(text)) return known;
    const day = dayNumber(text);
    days.set(text, day);
    return day;
  };
}

/** Adds one event to the group of its finish date. */
function addEvent(groups: Map<string, DateGroup>, facts: Readonly<BookFacts>, date: string, durationDays: number | undefined, isReread: boolean): void {
  let group = groups.get(date);
  if (!group) {
    group = dateGroup(date);
    groups.set(date, group);
  }
  const event: ReadingEvent = { bookId: facts.book.id, author: facts.author, date, month: group.month, pages: facts.pages, isReread };
  if (group.year !== undefined) event.year = group.year;
  if (durationDays !== undefined) event.durationDays = durationDays;
  group.events.push(event);
  group.facts.push(facts);
}

/**
 * Events are gathered per finish date in list order and the dates sorted, which orders them by date
 * as text while books keep their list order among equal dates, at the cost of sorting the distinct
 * dates only. Stored sessions are read in place; a book without them reads as its completion dates.
 */
function buildEventColumns(books: readonly Book[]): EventColumns {
  const groups = new Map<string, DateGroup>();
  const dayOf = dayNumberReader();
  for (const facts of libraryFacts(books)) {
    const sessions = storedSessionsInOrder(facts.book);
    if (!sessions) {
      const dates = facts.completionDates;
      for (let i = 0; i < dates.length; i += 1) addEvent(groups, facts, dates[i], undefined, i > 0);
      continue;
    }
    let finished = 0;
    for (const { finishedAt, startedAt } of sessions) {
      if (typeof finishedAt !== "string" || finishedAt === "") continue;
      const durationDays = startedAt ? daySpanOfDays(dayOf(startedAt), dayOf(finishedAt)) : undefined;
      addEvent(groups, facts, finishedAt, durationDays, finished > 0);
      finished += 1;
    }
  }
  const events: ReadingEvent[] = [];
  const facts: Readonly<BookFacts>[] = [];
  for (const date of [...groups.keys()].sort(plainTextOrder)) {
    const group = groups.get(date)!;
    for (let i = 0; i < group.events.length; i += 1) {
      events.push(group.events[i]);
      facts.push(group.facts[i]);
    }
  }
  return { events, facts };
}

/**
 * Every event with its book's facts, ascending by date; books keep their list order among equal
 * dates. Shared by all builders called for the same list: read it, never change it.
 */
export const sharedEventColumns: (books: readonly Book[]) => EventColumns = perBookList(buildEventColumns);

/** The events of `sharedEventColumns` alone, shared the same way. */
export const sharedReadingEvents = (books: readonly Book[]): readonly Readonly<ReadingEvent>[] => sharedEventColumns(books).events;

/** One event per finished session of every book (synthesised sessions included), ascending by date. */
export function listReadingEvents(books: readonly Book[]): ReadingEvent[] {
  return sharedReadingEvents(books).map((event) => ({ ...event }));
}

/** The key that makes one author of names differing only in case or surrounding blanks; empty for none. */
export const newAuthorKey = (author: string): string => author.trim().toLocaleLowerCase();

/** For every author key, the date of that author's first event. */
export function firstReadDateByAuthor(events: readonly Readonly<ReadingEvent>[]): Map<string, string> {
  const first = new Map<string, string>();
  // An author has many events; each distinct spelling is lower-cased once.
  const keys = new Map<string, string>();
  for (const { author, date } of events) {
    let key = keys.get(author);
    if (key === undefined) {
      key = newAuthorKey(author);
      keys.set(author, key);
    }
    if (key === "") continue;
    const known = first.get(key);
    if (known === undefined || date < known) first.set(key, date);
  }
  return first;
}

/** `firstReadDateByAuthor` of a list's events, shared by the figures and goals called for the same list. */
export const sharedFirstReadDates: (books: readonly Book[]) => ReadonlyMap<string, string> = perBookList((books) =>
  firstReadDateByAuthor(sharedReadingEvents(books)),
);
