// Reading events: one per finished reading session, the unit of every dated reading figure and of
// goal progress.
import { parseCalendarDate, daySpan } from "../data/calendarDates";
import { readingSessionsOf, type Book } from "../data/records";
import { pagesOf, plainTextOrder, storedText, yearOf } from "./statHelpers";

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

/** An event together with the book it belongs to, for figures that read the book's current fields. */
export interface BookEvent {
  event: ReadingEvent;
  book: Book;
}

function eventOf(book: Book, author: string, pages: number, date: string, startedAt: unknown, isReread: boolean) {
  const local = parseCalendarDate(date);
  const event: ReadingEvent = {
    bookId: book.id,
    author,
    date,
    month: local ? local.getMonth() + 1 : 0,
    pages,
    isReread,
  };
  const year = yearOf(date) ?? local?.getFullYear();
  if (year !== undefined) event.year = year;
  const durationDays = daySpan(startedAt, date);
  if (durationDays !== undefined) event.durationDays = durationDays;
  return event;
}

const byDate = (a: BookEvent, b: BookEvent) => plainTextOrder(a.event.date, b.event.date);

/** Every event with its book, ascending by date; books keep their list order among equal dates. */
export function listBookEvents(books: readonly Book[]): BookEvent[] {
  const all: BookEvent[] = [];
  for (const book of books) {
    const author = storedText(book.author);
    const pages = pagesOf(book);
    let finished = 0;
    for (const session of readingSessionsOf(book)) {
      const date = session.finishedAt;
      if (typeof date !== "string" || date === "") continue;
      all.push({ event: eventOf(book, author, pages, date, session.startedAt, finished > 0), book });
      finished += 1;
    }
  }
  return all.sort(byDate);
}

/** One event per finished session of every book (synthesised sessions included), ascending by date. */
export function listReadingEvents(books: readonly Book[]): ReadingEvent[] {
  return listBookEvents(books).map(({ event }) => event);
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
