// The table's columns and the two view preferences kept in local storage (layout, visible columns).
import { browserStorage, readStored, writeStored } from "../../data/store/browserStorage";
import type { ColumnKey, SortDirection } from "./librarySort";

export const libraryLayoutKey = "leafmark.libraryLayout";
export const visibleColumnsKey = "leafmark.visibleTableColumns";

export type LibraryLayout = "grid" | "table";

export interface TableColumn {
  key: ColumnKey;
  label: string;
  firstDirection: SortDirection;
}

export const tableColumns: readonly TableColumn[] = [
  { key: "title", label: "Title", firstDirection: "asc" },
  { key: "author", label: "Author", firstDirection: "asc" },
  { key: "series", label: "Series", firstDirection: "asc" },
  { key: "status", label: "Status", firstDirection: "desc" },
  { key: "shelves", label: "Shelves", firstDirection: "asc" },
  { key: "rating", label: "Rating", firstDirection: "desc" },
  { key: "format", label: "Format", firstDirection: "desc" },
  { key: "pages", label: "Pages", firstDirection: "desc" },
  { key: "reads", label: "Reads", firstDirection: "desc" },
  { key: "lastRead", label: "Last read", firstDirection: "desc" },
  { key: "owned", label: "Owned", firstDirection: "desc" },
];

export const allColumnKeys: readonly ColumnKey[] = tableColumns.map((column) => column.key);
/** The columns a first start shows: what fits one line per book in a 1280-px window without a sideways scroll. */
export const defaultColumnKeys: readonly ColumnKey[] = ["title", "author", "series", "status", "rating", "pages", "lastRead"];
const columnKeySet = new Set<string>(allColumnKeys);
export const isColumnKey = (key: unknown): key is ColumnKey => typeof key === "string" && columnKeySet.has(key);

/** Writes a preference; storage that refuses (private mode, quota) only loses the preference. */
export function writePreference(key: string, value: string, storage?: Storage): void {
  writeStored(key, value, storage ?? browserStorage());
}

/** Known column keys from a stored list, with the title column always first when missing. */
export function cleanColumnKeys(keys: unknown): ColumnKey[] | undefined {
  if (!Array.isArray(keys)) return undefined;
  const kept = keys.filter(isColumnKey);
  return kept.includes("title") ? kept : ["title", ...kept];
}

export function loadVisibleColumns(storage?: Storage): ColumnKey[] {
  try {
    return cleanColumnKeys(JSON.parse(readStored(visibleColumnsKey, storage ?? browserStorage()) ?? "null")) ?? [...defaultColumnKeys];
  } catch {
    return [...defaultColumnKeys];
  }
}

export function loadLibraryLayout(storage?: Storage): LibraryLayout {
  return readStored(libraryLayoutKey, storage ?? browserStorage()) === "table" ? "table" : "grid";
}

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
