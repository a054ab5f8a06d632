// The table's columns as the library view shows them (labels, first sort direction), and the column
// and sort changes the view makes; the stored preferences themselves live with the store.
import { allColumnKeys, type ColumnKey } from "../../data/store/viewPreferences";
import type { SortDirection } from "./librarySort";

export interface TableColumn {
  key: ColumnKey;
  label: string;
  firstDirection: SortDirection;
}

const columnText: Record<ColumnKey, Omit<TableColumn, "key">> = {
  title: { label: "Title", firstDirection: "asc" },
  author: { label: "Author", firstDirection: "asc" },
  series: { label: "Series", firstDirection: "asc" },
  status: { label: "Status", firstDirection: "desc" },
  shelves: { label: "Shelves", firstDirection: "asc" },
  rating: { label: "Rating", firstDirection: "desc" },
  format: { label: "Format", firstDirection: "desc" },
  pages: { label: "Pages", firstDirection: "desc" },
  reads: { label: "Reads", firstDirection: "desc" },
  lastRead: { label: "Last read", firstDirection: "desc" },
  owned: { label: "Owned", firstDirection: "desc" },
};

export const tableColumns: readonly TableColumn[] = allColumnKeys.map((key) => ({ key, ...columnText[key] }));

/** The column list after ticking or unticking one column; the title column always stays. */
export function toggleColumn(visible: readonly ColumnKey[], key: ColumnKey): ColumnKey[] {
  if (key === "title") return [...visible];
  if (visible.includes(key)) return visible.filter((entry) => entry !== key);
  const wanted = new Set<ColumnKey>(["title", ...visible, key]);
  return allColumnKeys.filter((entry) => wanted.has(entry));
}

/** The sort after a header click: the same column flips, another starts in its first direction. */
export function nextSort(current: { key: ColumnKey; direction: SortDirection }, key: ColumnKey) {
  if (current.key === key) return { key, direction: current.direction === "asc" ? ("desc" as const) : ("asc" as const) };
  return { key, direction: tableColumns.find((column) => column.key === key)!.firstDirection };
}
