// The finish and start dates the statistics meet, numbered once for the whole page: each distinct
// date text gets a number with its day number, year and month read once, and the numbers are kept in
// the text order the events are sorted by.
import { calendarDateFields, isoDayNumber } from "../../data/records/calendarDates";
import { plainTextOrder } from "../../data/records/records";
import { yearOf } from "./statHelpers";

const notRead = -Infinity;

/** The days of 1900 to 2099, where nearly every reading falls, are found by index. */
const firstWindowDay = -25_567;
const windowDays = 73_049;

/**
 * Date texts by number. A date written "YYYY-MM-DD" is found by its day number, read from its
 * digits, rather than by hashing its text; equal texts have equal numbers, and no other text has
 * that form.
 */
export class DateTexts {
  readonly texts: string[] = [];
  /** By day from `firstWindowDay`: the number of that day's date, -1 until met. Other days are in `byDay`. */
  private readonly inWindow = new Int32Array(windowDays).fill(-1);
  private readonly byDay = new Map<number, number>();
  private readonly others = new Map<string, number>();
  /** By number: the day number, NaN when unreadable, `notRead` until asked. */
  private readonly days: number[] = [];
  /** By number: the year, -1 when the date yields none. */
  private readonly years: number[] = [];
  /** By number: the month, 1 to 12, or 0 when the text is not a readable date. */
  private readonly months: number[] = [];
  /** Every number, ascending by text; those from `sortedUpTo` on are not yet in place. */
  private readonly inOrder: number[] = [];
  private sortedUpTo = 0;

  idOf(text: string): number {
    const day = isoDayNumber(text);
    if (Number.isNaN(day)) return this.otherId(text);
    const inWindow = day - firstWindowDay;
    if (inWindow >= 0 && inWindow < windowDays) {
      let id = this.inWindow[inWindow];
      if (id < 0) {
        id = this.add(text, day);
        this.inWindow[inWindow] = id;
      }
      return id;
    }
    let id = this.byDay.get(day);
    if (id === undefined) {
      id = this.add(text, day);
      this.byDay.set(day, id);
    }
    return id;
  }

  /** The day number of a date text, NaN when it is unreadable. */
  dayOfText(text: string): number {
    const day = isoDayNumber(text);
    return Number.isNaN(day) ? this.dayOf(this.otherId(text)) : day;
  }

  dayOf(id: number): number {
    let day = this.days[id];
    if (day === notRead) {
      day = calendarDateFields(this.texts[id])?.dayNumber ?? NaN;
      this.days[id] = day;
    }
    return day;
  }

  yearOf(id: number): number {
    return this.years[id];
  }

  monthOf(id: number): number {
    return this.months[id];
  }

  get size(): number {
    return this.texts.length;
  }

  /** Every number, ascending by its text in code-unit order. */
  ascending(): readonly number[] {
    const { inOrder, texts } = this;
    if (this.sortedUpTo === inOrder.length) return inOrder;
    // Few dates are new after the first list: they are sorted alone and merged in.
    const added = inOrder.slice(this.sortedUpTo).sort((a, b) => plainTextOrder(texts[a], texts[b]));
    let from = this.sortedUpTo - 1;
    let to = inOrder.length - 1;
    for (let next = added.length - 1; next >= 0; to -= 1) {
      if (from >= 0 && texts[inOrder[from]] > texts[added[next]]) inOrder[to] = inOrder[from--];
      else inOrder[to] = added[next--];
    }
    this.sortedUpTo = inOrder.length;
    return inOrder;
  }

  private otherId(text: string): number {
    let id = this.others.get(text);
    if (id === undefined) {
      id = this.add(text, notRead);
      this.others.set(text, id);
    }
    return id;
  }

  private add(text: string, day: number): number {
    const id = this.texts.length;
    const fields = calendarDateFields(text);
    this.texts.push(text);
    this.days.push(day);
    this.years.push(yearOf(text) ?? fields?.year ?? -1);
    this.months.push(fields?.month ?? 0);
    this.inOrder.push(id);
    return id;
  }
}
