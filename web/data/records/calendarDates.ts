// Calendar dates ("YYYY-MM-DD") as the library stores them: reading them for display at local noon,
// counting days from the date's own fields, and today's UTC date.
import { systemClock, type Clock } from "./clock";

const MS_PER_DAY = 86_400_000;
const calendarDatePattern = /^(\d{4})-(\d{2})-(\d{2})/;

function dateParts(text: unknown): [number, number, number] | undefined {
  if (typeof text !== "string") return undefined;
  const match = calendarDatePattern.exec(text.trim());
  if (!match) return undefined;
  const year = Number(match[1]);
  const month = Number(match[2]);
  const day = Number(match[3]);
  if (month < 1 || month > 12 || day < 1 || day > 31) return undefined;
  const probe = new Date(Date.UTC(year, month - 1, day));
  if (probe.getUTCMonth() !== month - 1) return undefined;
  return [year, month, day];
}

/** The date at 12:00 local time, for showing it; never UTC midnight, which shows the day before in the Americas. */
export function parseCalendarDate(text: unknown): Date | undefined {
  const parts = dateParts(text);
  if (!parts) return undefined;
  const [year, month, day] = parts;
  const date = new Date(year, month - 1, day, 12, 0, 0, 0);
  date.setFullYear(year);
  return date;
}

const dayNumberOfParts = ([year, month, day]: [number, number, number]) => Math.floor(Date.UTC(year, month - 1, day) / MS_PER_DAY);

/** Whole days since 1970-01-01, taken from the date's own fields so no time zone shifts it. */
export function dayNumber(text: unknown): number | undefined {
  const parts = dateParts(text);
  return parts && dayNumberOfParts(parts);
}

/** The characters of "YYYY-MM-DD" that must be digits. */
const isoDigitPositions = [0, 1, 2, 3, 5, 6, 8, 9] as const;

/**
 * `dayNumber` of a text written exactly "YYYY-MM-DD" with a year from 1000 on, read from its digits
 * with no pattern, Date or text lookup: the form nearly every stored date has. NaN for any other
 * text, unreadable or not, which `dayNumber` reads.
 */
export function isoDayNumber(text: string): number {
  if (text.length !== 10 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45) return NaN;
  let digits = 0;
  for (const at of isoDigitPositions) {
    const digit = text.charCodeAt(at) - 48;
    if (digit < 0 || digit > 9) return NaN;
    digits = digits * 10 + digit;
  }
  const year = Math.floor(digits / 10_000);
  const month = Math.floor(digits / 100) % 100;
  const day = digits % 100;
  if (year < 1000 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return NaN;
  return civilDayNumber(year, month, day);
}

/**
 * Days since 1970-01-01 of a date of the Gregorian calendar, by arithmetic alone (as Date.UTC counts
 * them), so reading a stored date makes neither a Date nor a list: counted from March, leap days fall
 * at the end of each 400-year cycle's years.
 */
function civilDayNumber(year: number, month: number, day: number): number {
  const marchYear = month <= 2 ? year - 1 : year;
  const era = Math.floor(marchYear / 400);
  const yearOfEra = marchYear - era * 400;
  const dayOfYear = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
  const dayOfEra = yearOfEra * 365 + Math.floor(yearOfEra / 4) - Math.floor(yearOfEra / 100) + dayOfYear;
  return era * 146_097 + dayOfEra - 719_468;
}

const daysInMonth = (year: number, month: number) =>
  month === 2 ? (year % 4 === 0 && (year % 100 !== 0 || year % 400 === 0) ? 29 : 28) : month === 4 || month === 6 || month === 9 || month === 11 ? 30 : 31;

/** A readable calendar date's year and month (1–12) as read at local noon, and its day number. */
export interface CalendarDateFields {
  year: number;
  month: number;
  dayNumber: number;
}

/**
 * The fields `parseCalendarDate` and `dayNumber` give, read in one go without making a Date: local
 * noon lies on the date's own calendar day, so its year and month are the date's own.
 */
export function calendarDateFields(text: unknown): CalendarDateFields | undefined {
  const parts = dateParts(text);
  return parts && { year: parts[0], month: parts[1], dayNumber: dayNumberOfParts(parts) };
}

/** Inclusive days from start to finish (same day = 1), or nothing when unreadable or reversed. */
export function daySpan(start: unknown, finish: unknown): number | undefined {
  return daySpanOfDays(dayNumber(start), dayNumber(finish));
}

/** `daySpan` of two day numbers already read. */
export function daySpanOfDays(from: number | undefined, to: number | undefined): number | undefined {
  if (from === undefined || to === undefined || to < from) return undefined;
  return Math.max(1, to - from + 1);
}

/** The calendar date `count` days after the given one (before it when negative), or nothing when unreadable. */
export function addDays(text: unknown, count: number): string | undefined {
  const day = dayNumber(text);
  if (day === undefined) return undefined;
  return new Date((day + count) * MS_PER_DAY).toISOString().slice(0, 10);
}

/** Today's calendar date in UTC: the first ten characters of the current ISO timestamp. */
export function todayUtc(clock: Clock = systemClock): string {
  return clock().toISOString().slice(0, 10);
}

/** The local calendar year, used for the statistics year and the default goal year. */
export function localYear(clock: Clock = systemClock): number {
  return clock().getFullYear();
}
