// Dated reading figures built from reading events: per year, per month, new authors, and reads by the
// book's current rating, format, genre and ownership.
import type { Book } from "../../data/records/records";
import { formatLabel, genreLabel } from "./breakdowns";
import type { BookFacts } from "./libraryFacts";
import { sharedEventColumns, sharedFirstReadDates, sharedReadingEvents, type ReadingEvent } from "./readingEvents";
import { addCount, Means, monthNames, rankCounts, yearOf, yearSeries, type ChartDatum } from "./statHelpers";

function sumByYear(books: readonly Book[], amountOf: (event: ReadingEvent) => number): ChartDatum[] {
  const sums = new Map<number, number>();
  for (const event of sharedReadingEvents(books)) {
    if (event.year !== undefined) addCount(sums, event.year, amountOf(event));
  }
  return yearSeries(sums);
}

/** Events per year, rereads included. */
export const readsByYear = (books: readonly Book[]) => sumByYear(books, () => 1);

/** Pages of the events per year; a reread counts its pages again. */
export const pagesByYear = (books: readonly Book[]) => sumByYear(books, (event) => event.pages);

/** Events per month with all years folded together, January first, all twelve present. */
export function readsByMonth(books: readonly Book[]): ChartDatum[] {
  const months = monthNames.map((name) => ({ name, value: 0 }));
  for (const { month } of sharedReadingEvents(books)) {
    if (month >= 1 && month <= 12) months[month - 1].value += 1;
  }
  return months;
}

/** Authors counted once, in the year of their first event. */
export function newAuthorsByYear(books: readonly Book[]): ChartDatum[] {
  const counts = new Map<number, number>();
  for (const date of sharedFirstReadDates(books).values()) {
    const year = yearOf(date);
    if (year !== undefined) addCount(counts, year);
  }
  return yearSeries(counts);
}

/** Mean current rating of the books read in each year; a book read twice in a year counts twice. */
export function averageRatingByYear(books: readonly Book[]): ChartDatum[] {
  const means = new Means<number>();
  const { events, facts } = sharedEventColumns(books);
  for (let i = 0; i < events.length; i += 1) {
    const { year } = events[i];
    const { rating } = facts[i];
    if (year !== undefined && rating !== undefined) means.add(year, rating);
  }
  return yearSeries(means.entries().map(({ key, value }) => [key, value]));
}

function rankEvents(books: readonly Book[], labelOf: (facts: BookFacts) => string): ChartDatum[] {
  const counts = new Map<string, number>();
  for (const facts of sharedEventColumns(books).facts) addCount(counts, labelOf(facts));
  return rankCounts(counts);
}

/** Events per current format of their book. */
export const formatsRead = (books: readonly Book[]) => rankEvents(books, formatLabel);

/** Events per current genre of their book. */
export const genresRead = (books: readonly Book[]) => rankEvents(books, genreLabel);

/** Events of books owned now against the others; an empty side is dropped. */
export function ownershipOfReads(books: readonly Book[]): ChartDatum[] {
  let owned = 0;
  let other = 0;
  for (const { owned: isOwned } of sharedEventColumns(books).facts) {
    if (isOwned) owned += 1;
    else other += 1;
  }
  return [
    { name: "Currently owned", value: owned },
    { name: "Not currently owned", value: other },
  ].filter(({ value }) => value > 0);
}

export interface MonthRow {
  name: string;
  books: number;
  pages: number;
}

/** Twelve months of the given year with their events and pages. */
export function monthByMonth(books: readonly Book[], year: number): MonthRow[] {
  const rows = monthNames.map((name) => ({ name, books: 0, pages: 0 }));
  for (const event of sharedReadingEvents(books)) {
    if (event.year !== year || event.month < 1 || event.month > 12) continue;
    rows[event.month - 1].books += 1;
    rows[event.month - 1].pages += event.pages;
  }
  return rows;
}
