// Reading events: one per finished reading session, the unit of every dated reading figure and of
// goal progress.
import type { Book } from "../../data/records/records";
import { pageRows } from "./bookRows";
import { libraryColumns } from "./libraryColumns";
import { perBookList } from "./statHelpers";
import { TextIds } from "./textIds";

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

/** One event per finished session of every book (synthesised sessions included), ascending by date. */
export function listReadingEvents(books: readonly Book[]): ReadingEvent[] {
  const { books: list, author, authors, pages, events } = libraryColumns(books);
  const { book, date, dates, dateYear, dateMonth, durationDays, isReread } = events;
  const listed: ReadingEvent[] = new Array<ReadingEvent>(events.count);
  for (let e = 0; e < events.count; e += 1) {
    const index = book[e];
    const day = date[e];
    const event: ReadingEvent = {
      bookId: list[index].id,
      author: authors[author[index]],
      date: dates[day],
      month: dateMonth[day],
      pages: pages[index],
      isReread: isReread[e] === 1,
    };
    if (dateYear[day] !== -1) event.year = dateYear[day];
    if (durationDays[e] > 0) event.durationDays = durationDays[e];
    listed[e] = event;
  }
  return listed;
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

/** Author keys numbered for the whole page, and by page-wide author number its key's number: -1 for a blank key. */
const authorKeys = new TextIds();
const keyOfAuthor: number[] = [];

function authorKeyOf(author: number): number {
  while (keyOfAuthor.length <= author) keyOfAuthor.push(-2);
  let key = keyOfAuthor[author];
  if (key === -2) {
    const text = newAuthorKey(pageRows.authors.texts[author]);
    key = text === "" ? -1 : authorKeys.idOf(text);
    keyOfAuthor[author] = key;
  }
  return key;
}

/**
 * For every author key of a list's events, in the order the keys are first met, the date of that
 * author's first event as an index into the event dates; the events run by date, so the first met is
 * the earliest. Shared by the figures and goals called for the same list.
 */
export const sharedFirstReadDates: (books: readonly Book[]) => readonly number[] = perBookList((books) => {
  const { author, authorIds, events } = libraryColumns(books);
  // By author number: its key's page-wide number, -1 for a blank key.
  const keyOf = new Int32Array(authorIds.length);
  for (let id = 0; id < authorIds.length; id += 1) keyOf[id] = authorKeyOf(authorIds[id]);
  const met = new Uint8Array(authorKeys.size);
  const first: number[] = [];
  for (let e = 0; e < events.count; e += 1) {
    const key = keyOf[author[events.book[e]]];
    if (key < 0 || met[key] === 1) continue;
    met[key] = 1;
    first.push(events.date[e]);
  }
  return first;
});
