// Saving a series' completion rules: the same override (or none) written onto every book of the series.
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import type { Book, SeriesCompletionOverride } from "../../data/records/records";
import { booksOfSeries } from "./series";

export interface SeriesFlowContext {
  /** The current book list, read at the moment of the save. */
  books: () => readonly Book[];
  writer: { bulkPutBooks(books: Book[]): Promise<unknown> };
  /** Starts a sync pass without waiting for it (the root's, which starts none without a verified account and keeps its failure from the write). */
  startSync?(): void;
  clock?: Clock;
}

/** Writes the override onto every book of the named series, or removes it with nothing; a name without books writes nothing. */
export async function handleSaveSeriesCompletion(
  seriesName: string,
  override: SeriesCompletionOverride | undefined,
  context: SeriesFlowContext,
): Promise<void> {
  const now = nowIso(context.clock ?? systemClock);
  const members = booksOfSeries(seriesName, context.books());
  if (members.length === 0) return;
  const updated = members.map((book) => {
    const { seriesCompletionOverride: _previous, ...rest } = book;
    const next: Book = { ...rest, updatedAt: now };
    if (override) next.seriesCompletionOverride = { ...override, updatedAt: override.updatedAt || now };
    return next;
  });
  await context.writer.bulkPutBooks(updated);
  context.startSync?.();
}
