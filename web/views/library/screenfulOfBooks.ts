// How many books one window can show at once in the library's layouts, so the first paint draws no
// more cards or rows than a reader can see. The lengths are the stylesheet's (frame, library and
// responsive rules); the browser test of the first paint checks the bound at several window sizes.
import type { LibraryLayout } from "../../data/store/viewPreferences";

/** The library's column never grows wider than this, sidebar padding included, however wide the window. */
const widestContent = 1500;
/** No page header and toolbar are shorter than this, so no book starts higher in the window. */
const shortestHeader = 200;
/** A window's vertical scrollbar, when it takes room from the page. */
const scrollbarAllowance = 17;
/** The narrowest card column; the cover is 6/5 of the column's width, the card's body never less than this. */
const narrowestCardColumn = 205;
const coverHeightPerWidth = 6 / 5;
const shortestCardBody = 48;
/** The shortest table row. */
const shortestTableRow = 31;

interface FrameLengths {
  sidebar: number;
  sidePadding: number;
  /** A fixed number of card columns below a width, else as many as fit. */
  fixedColumns?: number;
  cardGap: number;
}

/** The frame's lengths at a window width, as the responsive rules set them. */
function frameAt(width: number): FrameLengths {
  if (width <= 390) return { sidebar: 0, sidePadding: 10, fixedColumns: 2, cardGap: 8 };
  if (width <= 620) return { sidebar: 0, sidePadding: 14, fixedColumns: 2, cardGap: 10 };
  if (width <= 900) return { sidebar: 72, sidePadding: 26, cardGap: 20 };
  return { sidebar: 240, sidePadding: 48, cardGap: 20 };
}

/**
 * A bound from above: every length is taken at its smallest and every count at its largest, so a
 * window never shows more than this.
 */
export function screenfulOfBooks(layout: LibraryLayout, width: number, height: number): number {
  const rows = (rowHeight: number) => Math.max(1, Math.ceil((height - shortestHeader) / rowHeight));
  if (layout === "table") return rows(shortestTableRow);
  const frame = frameAt(width);
  const content = Math.max(1, Math.min(width - frame.sidebar, widestContent) - 2 * frame.sidePadding);
  const columns = frame.fixedColumns ?? Math.max(1, Math.floor((content + frame.cardGap) / (narrowestCardColumn + frame.cardGap)));
  const column = Math.max(1, (content - scrollbarAllowance - (columns - 1) * frame.cardGap) / columns);
  return columns * rows(column * coverHeightPerWidth + shortestCardBody + frame.cardGap);
}
