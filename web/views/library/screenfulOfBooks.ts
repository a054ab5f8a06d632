// How many books one window can show at once in the library's layouts, so the first paint draws no
// more cards or rows than a reader can see.
import type { LibraryLayout } from "../../data/store/viewPreferences";

/** The narrowest card column with its gap, the shortest card with its gap, the shortest table row. */
const cardColumnWidth = 225;
const cardRowHeight = 300;
const tableRowHeight = 32;
/** The library's column never grows wider than this, however wide the window. */
const widestContent = 1500;

/** A bound from above: every length is taken at its smallest, so a window never shows more than this. */
export function screenfulOfBooks(layout: LibraryLayout, width: number, height: number): number {
  const rows = (rowHeight: number) => Math.max(1, Math.ceil(height / rowHeight));
  if (layout === "table") return rows(tableRowHeight);
  const columns = Math.max(1, Math.ceil(Math.min(width, widestContent) / cardColumnWidth));
  return columns * rows(cardRowHeight);
}
