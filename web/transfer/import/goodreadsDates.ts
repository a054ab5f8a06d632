// The dates of a Goodreads export as a spreadsheet re-saves them ("31/3/22", "1/1/23"): read when the
// file itself settles whether the day or the month comes first, and counted when they cannot be read.
import { goodreadsDate } from "./goodreadsFields";

export type DayMonthOrder = "day-first" | "month-first";

const shortDatePattern = /^(\d{1,2})\/(\d{1,2})\/(\d{2}|\d{4})$/;
const yearFirstPattern = /^(\d{4})\/(\d{1,2})\/(\d{1,2})$/;

/**
 * Which of the two leading numbers of the file's short dates is the day: a number above 12 in one
 * place settles it for the whole file. Nothing when no date settles it, or when the dates disagree.
 */
export function settledDayMonthOrder(cells: Iterable<string>): DayMonthOrder | undefined {
  let dayFirst = false;
  let monthFirst = false;
  for (const cell of cells) {
    const parts = shortDatePattern.exec(cell.trim());
    if (!parts) continue;
    if (Number(parts[1]) > 12) dayFirst = true;
    if (Number(parts[2]) > 12) monthFirst = true;
  }
  if (dayFirst === monthFirst) return undefined;
  return dayFirst ? "day-first" : "month-first";
}

const twoDigits = (value: number) => String(value).padStart(2, "0");

function isCalendarDay(year: number, month: number, day: number): boolean {
  if (month < 1 || month > 12 || day < 1) return false;
  return new Date(Date.UTC(year, month - 1, day)).getUTCDate() === day;
}

const isoDate = (year: number, month: number, day: number) => `${String(year).padStart(4, "0")}-${twoDigits(month)}-${twoDigits(day)}`;

/**
 * A Goodreads date cell as an ISO date: the export's own YYYY/MM/DD, year/month/day with one-digit
 * month or day (2021/3/7), or a short date in the file's order (one whose day and month are equal needs
 * no order). A two-digit year lies in the century that puts it no later than `currentYear`. Anything
 * else, and a day the month does not have, gives nothing.
 */
export function readGoodreadsDate(cell: string, order: DayMonthOrder | undefined, currentYear: number): string | undefined {
  const exportDate = goodreadsDate(cell);
  if (exportDate !== undefined) return exportDate;
  const yearFirst = yearFirstPattern.exec(cell.trim());
  if (yearFirst) {
    const [year, month, day] = [Number(yearFirst[1]), Number(yearFirst[2]), Number(yearFirst[3])];
    return isCalendarDay(year, month, day) ? isoDate(year, month, day) : undefined;
  }
  const parts = shortDatePattern.exec(cell.trim());
  if (!parts) return undefined;
  const first = Number(parts[1]);
  const second = Number(parts[2]);
  if (first !== second && order === undefined) return undefined;
  const [day, month] = order === "month-first" ? [second, first] : [first, second];
  let year = Number(parts[3]);
  if (parts[3].length === 2) year += year <= currentYear % 100 ? currentYear - (currentYear % 100) : currentYear - (currentYear % 100) - 100;
  if (!isCalendarDay(year, month, day)) return undefined;
  return isoDate(year, month, day);
}

/** The preview's note about the dates that were left out, with the first of them as an example. */
export function unreadDatesWarning(count: number, example: string): string {
  const subject = count === 1 ? "1 date could not be read and was" : `${count} dates could not be read and were`;
  return `${subject} left out (for example “${example}”). Dates are read when written year/month/day (2021/03/07 or 2021/3/7), or day/month/year or month/day/year where a day above 12 in the file shows which comes first.`;
}
