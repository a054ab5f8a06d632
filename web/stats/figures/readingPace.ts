// How long readings take and how many pages they cover, from the reading events.
import type { Book } from "../../data/records/records";
import { libraryColumns } from "./libraryColumns";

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
  const { events, pages: bookPages } = libraryColumns(books);
  let timedReads = 0;
  let daysSum = 0;
  let fastest = Infinity;
  let paceSum = 0;
  let pacedReads = 0;
  let pagesSum = 0;
  for (let e = 0; e < events.count; e += 1) {
    const pages = bookPages[events.book[e]];
    const durationDays = events.durationDays[e];
    pagesSum += pages;
    // 0 when the duration is not measurable.
    if (durationDays <= 0) continue;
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
    averagePagesPerRead: events.count > 0 && pagesSum !== 0 ? pagesSum / events.count : null,
  };
}
