// Calendar dates in the reader's locale, long form ("March 10, 2024"); anything else as written.
import { parseCalendarDate } from "../../data/records/calendarDates";

export function formatLongDate(text: string): string {
  const date = /^\d{4}-\d{2}-\d{2}$/.test(text) ? parseCalendarDate(text) : undefined;
  return date ? date.toLocaleDateString(undefined, { year: "numeric", month: "long", day: "numeric" }) : text;
}
