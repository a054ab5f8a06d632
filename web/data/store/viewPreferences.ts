// The library view's preferences kept on this device (layout and visible table columns): their keys,
// the column vocabulary and the guarded reads and writes, shared by the library view and the backups.
import { browserStorage, readStored, writeStored } from "./browserStorage";

export type ColumnKey = "title" | "author" | "series" | "status" | "shelves" | "rating" | "format" | "pages" | "reads" | "lastRead" | "owned";
export type LibraryLayout = "grid" | "table";

export const libraryLayoutKey = "leafmark.libraryLayout";
export const visibleColumnsKey = "leafmark.visibleTableColumns";

/** Every table column, in the table's order. */
export const allColumnKeys: readonly ColumnKey[] = [
  "title",
  "author",
  "series",
  "status",
  "shelves",
  "rating",
  "format",
  "pages",
  "reads",
  "lastRead",
  "owned",
];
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
