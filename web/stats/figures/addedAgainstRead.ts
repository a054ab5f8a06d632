// Books added against books read, year by year.
import type { Book } from "../../data/records/records";
import { libraryColumns } from "./libraryColumns";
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
  const { addedYear, events } = libraryColumns(books);
  for (const year of addedYear) {
    if (year !== 0) rowOf(year).added += 1;
  }
  for (let date = 0; date < events.dates.length; date += 1) {
    const year = events.dateYear[date];
    if (year !== -1) rowOf(year).read += events.dateStart[date + 1] - events.dateStart[date];
  }
  return [...rows.values()].sort((a, b) => plainTextOrder(a.name, b.name));
}
