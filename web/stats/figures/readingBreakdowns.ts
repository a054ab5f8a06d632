// Dated reading figures built from reading events: per year, per month, new authors, and reads by the
// book's current rating, format, genre and ownership.
import type { Book } from "../../data/records/records";
import { formatLabel, genreLabel } from "./breakdowns";
import { libraryColumns, type EventColumns } from "./libraryColumns";
import { sharedFirstReadDates } from "./readingEvents";
import { addCount, countsByLabel, monthNames, perBookList, rankCounts, yearOf, yearSeries, type ChartDatum } from "./statHelpers";

/** The events finished on the date with this index. */
const eventsOn = (events: EventColumns, date: number) => events.dateStart[date + 1] - events.dateStart[date];

/**
 * The distinct years of a list's events, in the order the dates first show them, and each date's
 * place among them (-1 for a date without a year): the per-year figures add into arrays by place.
 */
const eventYears = perBookList((books: readonly Book[]) => {
  const { dateYear } = libraryColumns(books).events;
  const placeOfYear = new Map<number, number>();
  const years: number[] = [];
  const placeOfDate = new Int32Array(dateYear.length);
  for (let date = 0; date < dateYear.length; date += 1) {
    const year = dateYear[date];
    let place = -1;
    if (year !== -1) {
      place = placeOfYear.get(year) ?? years.length;
      if (place === years.length) {
        placeOfYear.set(year, place);
        years.push(year);
      }
    }
    placeOfDate[date] = place;
  }
  return { years, placeOfDate };
});

/** Per-year values as chart data, for the years whose place `present` accepts. */
function byYear(years: readonly number[], values: ArrayLike<number>, present: (place: number) => boolean = () => true): ChartDatum[] {
  const entries: [number, number][] = [];
  for (let place = 0; place < years.length; place += 1) if (present(place)) entries.push([years[place], values[place]]);
  return yearSeries(entries);
}

/** Events per year, rereads included. */
export function readsByYear(books: readonly Book[]): ChartDatum[] {
  const { events } = libraryColumns(books);
  const { years, placeOfDate } = eventYears(books);
  const counts = new Int32Array(years.length);
  for (let date = 0; date < events.dates.length; date += 1) {
    if (placeOfDate[date] !== -1) counts[placeOfDate[date]] += eventsOn(events, date);
  }
  return byYear(years, counts);
}

/** Pages of the events per year; a reread counts its pages again. */
export function pagesByYear(books: readonly Book[]): ChartDatum[] {
  const { events, pages } = libraryColumns(books);
  const { years, placeOfDate } = eventYears(books);
  // Added event by event in date order, so fractional page counts sum exactly as they always have.
  const sums = new Float64Array(years.length);
  for (let e = 0; e < events.count; e += 1) {
    const place = placeOfDate[events.date[e]];
    if (place !== -1) sums[place] += pages[events.book[e]];
  }
  return byYear(years, sums);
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
  const firstOnDate = new Int32Array(dates.length);
  for (const date of sharedFirstReadDates(books)) firstOnDate[date] += 1;
  const counts = new Map<number, number>();
  for (let date = 0; date < dates.length; date += 1) {
    if (firstOnDate[date] === 0) continue;
    const year = yearOf(dates[date]);
    if (year !== undefined) addCount(counts, year, firstOnDate[date]);
  }
  return yearSeries(counts);
}

/** Mean current rating of the books read in each year; a book read twice in a year counts twice. */
export function averageRatingByYear(books: readonly Book[]): ChartDatum[] {
  const { events, rating } = libraryColumns(books);
  const { years, placeOfDate } = eventYears(books);
  const totals = new Float64Array(years.length);
  const counts = new Int32Array(years.length);
  for (let e = 0; e < events.count; e += 1) {
    const place = placeOfDate[events.date[e]];
    const bookRating = rating[events.book[e]];
    if (place === -1 || Number.isNaN(bookRating)) continue;
    // The first rating is kept as it is, so a mean of one reads exactly as that rating.
    totals[place] = counts[place] === 0 ? bookRating : totals[place] + bookRating;
    counts[place] += 1;
  }
  const means = totals.map((total, place) => total / counts[place]);
  return byYear(years, means, (place) => counts[place] > 0);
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
