// How long readings take and how many pages they cover, from the reading events.
import type { Book } from "../../data/records/records";
import { sharedReadingEvents } from "./readingEvents";

export interface ReadingPace {
  /** Events with a measured duration above 0 days. */
  timedReads: number;
  averageDaysToFinish: number | null;
  fastestDays: number | null;
  /** The mean of pages ÷ days over the timed reads of books with pages, not a ratio of sums. */
  averagePagesPerDay: number | null;
  /** All event pages ÷ all events; events of books without pages count in the divisor. */
  averagePagesPerRead: number | null;
}

export function buildReadingPace(books: readonly Book[]): ReadingPace {
  const events = sharedReadingEvents(books);
  let timedReads = 0;
  let daysSum = 0;
  let fastest = Infinity;
  let paceSum = 0;
  let pacedReads = 0;
  let pagesSum = 0;
  for (const { durationDays, pages } of events) {
    pagesSum += pages;
    if (durationDays === undefined || durationDays <= 0) continue;
    timedReads += 1;
    daysSum += durationDays;
    fastest = Math.min(fastest, durationDays);
    if (pages > 0) {
      paceSum += pages / durationDays;
      pacedReads += 1;
    }
  }
  return {
    timedReads,
    averageDaysToFinish: timedReads > 0 ? daysSum / timedReads : null,
    fastestDays: timedReads > 0 ? fastest : null,
    averagePagesPerDay: pacedReads > 0 ? paceSum / pacedReads : null,
    averagePagesPerRead: events.length > 0 && pagesSum !== 0 ? pagesSum / events.length : null,
  };
}
