// Goal progress: how far a dated reading goal has come, computed from the reading events for a given
// day, and the texts its card and the statistics view write it with.
import { dayNumber, parseCalendarDate, todayUtc } from "../../data/records/calendarDates";
import type { Book, Goal } from "../../data/records/records";
import { libraryColumns } from "../figures/libraryColumns";
import { sharedFirstReadDates } from "../figures/readingEvents";
import { finiteNumber } from "../figures/statHelpers";

export interface GoalProgress {
  current: number;
  target: number;
  percent: number;
  complete: boolean;
  elapsedPercent: number;
  daysRemaining: number;
  onPace: boolean;
  projected: number | null;
}

/** A goal shown with its progress, as the view lists them. */
export interface GoalWithProgress {
  goal: Goal;
  progress: GoalProgress;
}

/** The first index of the sorted dates whose date is not before `bound` (with `orAfter`, not after it). */
function firstDateFrom(dates: readonly string[], bound: string, orAfter = false): number {
  let low = 0;
  let high = dates.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (dates[middle] < bound || (orAfter && dates[middle] === bound)) low = middle + 1;
    else high = middle;
  }
  return low;
}

function currentValue(goal: Goal, books: readonly Book[]): number {
  const { events, pages, owned } = libraryColumns(books);
  // The events run by date, so those of the period are one stretch: the dates from `first` up to `last`.
  const first = firstDateFrom(events.dates, String(goal.startDate ?? ""));
  const last = firstDateFrom(events.dates, String(goal.endDate ?? ""), true);
  if (first >= last) return 0;
  if (goal.metric === "new_authors") {
    let count = 0;
    for (const date of sharedFirstReadDates(books)) {
      if (date >= first && date < last) count += 1;
    }
    return count;
  }
  let value = 0;
  for (let e = events.dateStart[first]; e < events.dateStart[last]; e += 1) {
    switch (goal.metric) {
      case "books":
        value += 1;
        break;
      case "pages":
        value += pages[events.book[e]];
        break;
      case "rereads":
        value += events.isReread[e];
        break;
      case "owned_books":
        value += owned[events.book[e]];
        break;
      default:
        return 0;
    }
  }
  return value;
}

/** The goal's progress on `today` (a calendar date; the UTC date unless given). */
export function buildGoalProgress(goal: Goal, books: readonly Book[], today: string = todayUtc()): GoalProgress {
  const current = currentValue(goal, books);
  const target = Math.max(1, finiteNumber(goal.target) ?? 1);
  const percent = Math.min(100, (current / target) * 100);
  const complete = current >= target;
  let elapsedPercent = 0;
  let daysRemaining = 0;
  let projected: number | null = null;
  const start = dayNumber(goal.startDate);
  const end = dayNumber(goal.endDate);
  const now = dayNumber(today);
  if (start !== undefined && end !== undefined && now !== undefined && end >= start) {
    const periodDays = end - start + 1;
    const elapsedDays = now < start ? 0 : Math.min(periodDays, now - start + 1);
    elapsedPercent = Math.min(100, (elapsedDays / periodDays) * 100);
    daysRemaining = now > end ? 0 : Math.max(0, end - Math.max(now, start) + 1);
    if (elapsedDays > 0 && now <= end) projected = (current / elapsedDays) * periodDays;
  }
  return {
    current,
    target,
    percent,
    complete,
    elapsedPercent,
    daysRemaining,
    onPace: complete || percent + 0.0001 >= elapsedPercent,
    projected,
  };
}

/** Every goal with its progress on `today`, in the order given. */
export function goalsWithProgress(goals: readonly Goal[], books: readonly Book[], today: string = todayUtc()): GoalWithProgress[] {
  return goals.map((goal) => ({ goal, progress: buildGoalProgress(goal, books, today) }));
}

/** Where a goal's period stands on `today`: not begun, running, or over. */
export function goalPhase(goal: Goal, today: string = todayUtc()): "upcoming" | "running" | "ended" {
  if (String(goal.startDate ?? "") > today) return "upcoming";
  if (String(goal.endDate ?? "") < today) return "ended";
  return "running";
}

/** The same for every metric: rounded to a whole number, with the locale's digit grouping. */
export function formatGoalValue(_metric: string, value: number): string {
  return Math.round(value).toLocaleString();
}

/** A calendar date with short month, numeric day and year; the text as stored when it is not a date. */
function longishDate(text: string): string {
  const date = parseCalendarDate(text);
  return date ? date.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" }) : text;
}

/** "Jan 1, 2024 – Dec 31, 2024" in the user's locale. */
export function formatGoalPeriod(startDate: string, endDate: string): string {
  return `${longishDate(startDate)} – ${longishDate(endDate)}`;
}

/** A calendar date as short month and day ("Mar 5"); the text as stored when it is not a date. */
export function shortMonthDay(text: string): string {
  const date = parseCalendarDate(text);
  return date ? date.toLocaleDateString(undefined, { month: "short", day: "numeric" }) : text;
}
