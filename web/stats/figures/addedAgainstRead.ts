// Books added against books read, year by year.
import type { Book } from "../../data/records/records";
import { sharedReadingEvents } from "./readingEvents";
import { libraryFacts } from "./libraryFacts";
import { plainTextOrder } from "./statHelpers";

export interface FlowRow {
  /** The year as text. */
  name: string;
  added: number;
  read: number;
}

/** One row per year in which a book was added or an event falls, ascending. */
export function libraryFlow(books: readonly Book[]): FlowRow[] {
  const rows = new Map<number, FlowRow>();
  const rowOf = (year: number) => {
    let row = rows.get(year);
    if (!row) {
      row = { name: String(year), added: 0, read: 0 };
      rows.set(year, row);
    }
    return row;
  };
  for (const { addedYear } of libraryFacts(books)) {
    if (addedYear !== undefined) rowOf(addedYear).added += 1;
  }
  for (const { year } of sharedReadingEvents(books)) {
    if (year !== undefined) rowOf(year).read += 1;
  }
  return [...rows.values()].sort((a, b) => plainTextOrder(a.name, b.name));
}
