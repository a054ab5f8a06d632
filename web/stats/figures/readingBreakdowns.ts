// Dated reading figures built from reading events: per year, per month, new authors, and reads by the
// book's current rating, format, genre and ownership.
import type { Book } from "../../data/records/records";
import { formatLabel, genreLabel } from "./breakdowns";
import { libraryColumns, type EventColumns } from "./libraryColumns";
import { sharedFirstReadDates } from "./readingEvents";
import { addCount, countsByLabel, Means, monthNames, rankCounts, yearOf, yearSeries, type ChartDatum } from "./statHelpers";

/** The events finished on the date with this index. */
const eventsOn = (events: EventColumns, date: number) => events.dateStart[date + 1] - events.dateStart[date];

/** Events per year, rereads included. */
export function readsByYear(books: readonly Book[]): ChartDatum[] {
  const { events } = libraryColumns(books);
  const counts = new Map<number, number>();
  for (let date = 0; date < events.dates.length; date += 1) {
    if (events.dateYear[date] !== -1) addCount(counts, events.dateYear[date], eventsOn(events, date));
  }
  return yearSeries(counts);
}

/** Pages of the events per year; a reread counts its pages again. */
export function pagesByYear(books: readonly Book[]): ChartDatum[] {
  const { events, pages } = libraryColumns(books);
  const sums = new Map<number, number>();
  for (let e = 0; e < events.count; e += 1) {
    const year = events.dateYear[events.date[e]];
    if (year !== -1) addCount(sums, year, pages[events.book[e]]);
  }
  return yearSeries(sums);
}

/** Events per month with all years folded together, January first, all twelve present. */
export function readsByMonth(books: readonly Book[]): ChartDatum[] {
  const { events } = libraryColumns(books);
  const months = monthNames.map((name) => ({ name, value: 0 }));
  for (let date = 0; date < events.dates.length; date += 1) {
    const month = events.dateMonth[date];
    if (month >= 1 && month <= 12) months[month - 1].value += eventsOn(events, date);
  }
  return months;
}

/** Authors counted once, in the year of their first event. */
export function newAuthorsByYear(books: readonly Book[]): ChartDatum[] {
  const { dates } = libraryColumns(books).events;
  const counts = new Map<number, number>();
  for (const date of sharedFirstReadDates(books)) {
    const year = yearOf(dates[date]);
    if (year !== undefined) addCount(counts, year);
  }
  return yearSeries(counts);
}

/** Mean current rating of the books read in each year; a book read twice in a year counts twice. */
export function averageRatingByYear(books: readonly Book[]): ChartDatum[] {
  const { events, rating } = libraryColumns(books);
  const means = new Means<number>();
  for (let e = 0; e < events.count; e += 1) {
    const year = events.dateYear[events.date[e]];
    const bookRating = rating[events.book[e]];
    if (year !== -1 && !Number.isNaN(bookRating)) means.add(year, bookRating);
  }
  return yearSeries(means.entries().map(({ key, value }) => [key, value]));
}

/** Events per text of a book column, by the label of the text, in the order the labels are first met. */
function rankEvents(events: EventColumns, ids: Int32Array, texts: readonly string[], labelOf: (text: string) => string): ChartDatum[] {
  const counts = new Int32Array(texts.length);
  const met: number[] = [];
  for (let e = 0; e < events.count; e += 1) {
    const id = ids[events.book[e]];
    if (counts[id] === 0) met.push(id);
    counts[id] += 1;
  }
  return rankCounts(countsByLabel(met, counts, (id) => labelOf(texts[id])));
}

/** Events per current format of their book. */
export function formatsRead(books: readonly Book[]): ChartDatum[] {
  const { events, format, formats } = libraryColumns(books);
  return rankEvents(events, format, formats, formatLabel);
}

/** Events per current genre of their book. */
export function genresRead(books: readonly Book[]): ChartDatum[] {
  const { events, genre, genres } = libraryColumns(books);
  return rankEvents(events, genre, genres, genreLabel);
}

/** Events of books owned now against the others; an empty side is dropped. */
export function ownershipOfReads(books: readonly Book[]): ChartDatum[] {
  const { events, owned: isOwned } = libraryColumns(books);
  let owned = 0;
  for (let e = 0; e < events.count; e += 1) owned += isOwned[events.book[e]];
  return [
    { name: "Currently owned", value: owned },
    { name: "Not currently owned", value: events.count - owned },
  ].filter(({ value }) => value > 0);
}

export interface MonthRow {
  name: string;
  books: number;
  pages: number;
}

/** Twelve months of the given year with their events and pages. */
export function monthByMonth(books: readonly Book[], year: number): MonthRow[] {
  const { events, pages } = libraryColumns(books);
  const rows = monthNames.map((name) => ({ name, books: 0, pages: 0 }));
  for (let date = 0; date < events.dates.length; date += 1) {
    const month = events.dateMonth[date];
    if (events.dateYear[date] !== year || month < 1 || month > 12) continue;
    const row = rows[month - 1];
    for (let e = events.dateStart[date]; e < events.dateStart[date + 1]; e += 1) {
      row.books += 1;
      row.pages += pages[events.book[e]];
    }
  }
  return rows;
}
