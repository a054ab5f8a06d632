// Books added against books read, year by year.
import type { Book } from "../../data/records/records";
import { libraryColumns } from "./libraryColumns";
import { countsByAddedYear, plainTextOrder } from "./statHelpers";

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
  const added = countsByAddedYear(addedYear);
  for (let year = 1; year < added.length; year += 1) if (added[year] > 0) rowOf(year).added = added[year];
  for (let date = 0; date < events.dates.length; date += 1) {
    const year = events.dateYear[date];
    if (year !== -1) rowOf(year).read += events.dateStart[date + 1] - events.dateStart[date];
  }
  return [...rows.values()].sort((a, b) => plainTextOrder(a.name, b.name));
}
