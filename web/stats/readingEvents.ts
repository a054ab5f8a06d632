// Reading events: one per finished reading session, the unit of every dated reading figure and of
// goal progress.
import { parseCalendarDate, daySpan } from "../data/calendarDates";
import { readingSessionsOf, type Book } from "../data/records";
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

/** An event together with its book's facts, for figures that read the book's current fields. */
export interface BookEvent {
  event: ReadingEvent;
  facts: BookFacts;
}

interface DateFields {
  year?: number;
  month: number;
}

/** Year and month of a finish date, read once per distinct date of a build. */
function dateFieldsReader(): (date: string) => DateFields {
  const known = new Map<string, DateFields>();
  return (date) => {
    let fields = known.get(date);
    if (!fields) {
      const local = parseCalendarDate(date);
      fields = { year: yearOf(date) ?? local?.getFullYear(), month: local ? local.getMonth() + 1 : 0 };
      known.set(date, fields);
    }
    return fields;
  };
}

const byDate = (a: BookEvent, b: BookEvent) => plainTextOrder(a.event.date, b.event.date);

function buildBookEvents(books: readonly Book[]): readonly BookEvent[] {
  const fieldsOf = dateFieldsReader();
  const all: BookEvent[] = [];
  for (const facts of libraryFacts(books)) {
    const { book, author, pages } = facts;
    let finished = 0;
    for (const session of readingSessionsOf(book)) {
      const date = session.finishedAt;
      if (typeof date !== "string" || date === "") continue;
      const { year, month } = fieldsOf(date);
      const event: ReadingEvent = { bookId: book.id, author, date, month, pages, isReread: finished > 0 };
      if (year !== undefined) event.year = year;
      const durationDays = session.startedAt ? daySpan(session.startedAt, date) : undefined;
      if (durationDays !== undefined) event.durationDays = durationDays;
      all.push({ event, facts });
      finished += 1;
    }
  }
  return all.sort(byDate);
}

/**
 * Every event with its book, ascending by date; books keep their list order among equal dates.
 * Shared by all builders called for the same list: read it, never change it.
 */
export const sharedBookEvents: (books: readonly Book[]) => readonly BookEvent[] = perBookList(buildBookEvents);

/** The events of `sharedBookEvents` alone, shared the same way. */
export const sharedReadingEvents: (books: readonly Book[]) => readonly ReadingEvent[] = perBookList((books) =>
  sharedBookEvents(books).map(({ event }) => event),
);

/** One event per finished session of every book (synthesised sessions included), ascending by date. */
export function listReadingEvents(books: readonly Book[]): ReadingEvent[] {
  return sharedReadingEvents(books).map((event) => ({ ...event }));
}

/** The key that makes one author of names differing only in case or surrounding blanks; empty for none. */
export const newAuthorKey = (author: string): string => author.trim().toLocaleLowerCase();

/** For every author key, the date of that author's first event. */
export function firstReadDateByAuthor(events: readonly ReadingEvent[]): Map<string, string> {
  const first = new Map<string, string>();
  for (const { author, date } of events) {
    const key = newAuthorKey(author);
    if (key === "") continue;
    const known = first.get(key);
    if (known === undefined || date < known) first.set(key, date);
  }
  return first;
}
