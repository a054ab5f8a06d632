// Readers for the cells of a Goodreads library export: spreadsheet-wrapped ISBNs, slash dates,
// exclusive shelves and titles that carry their series in a trailing parenthesis.
import type { ReadingStatus } from "../../data/records/records";

/** "=\"0439023483\"" (how Goodreads keeps ISBNs as text in spreadsheets) as 0439023483. */
export function unwrapSpreadsheetText(cell: string): string {
  // One cut rather than one a mark: every row has two of these cells.
  let start = 0;
  if (cell.startsWith("=")) start = cell.startsWith('"', 1) ? 2 : 1;
  const end = cell.length > start && cell.endsWith('"') ? cell.length - 1 : cell.length;
  return cell.slice(start, end).trim();
}

const SLASH = 0x2f;
const dateDigits = [0, 1, 2, 3, 5, 6, 8, 9];
const isDigit = (code: number) => code >= 0x30 && code <= 0x39;

/** "2021/03/07" as the calendar date 2021-03-07; any other form gives nothing. */
export function goodreadsDate(cell: string): string | undefined {
  // Read by position rather than by a pattern: two date cells a row, and a match would build a list each.
  const text = cell.trim();
  if (text.length !== 10 || text.charCodeAt(4) !== SLASH || text.charCodeAt(7) !== SLASH) return undefined;
  for (const at of dateDigits) if (!isDigit(text.charCodeAt(at))) return undefined;
  return `${text.slice(0, 4)}-${text.slice(5, 7)}-${text.slice(8)}`;
}

/** The Goodreads date as the start of that day in UTC, or nothing. */
export function goodreadsTimestamp(cell: string): string | undefined {
  const date = goodreadsDate(cell);
  return date === undefined ? undefined : `${date}T00:00:00.000Z`;
}

const statusByShelf: Readonly<Record<string, ReadingStatus>> = {
  read: "read",
  "currently-reading": "currently_reading",
  "to-read": "want_to_read",
};

/** The reading status for an "Exclusive Shelf" value; a custom shelf reads as not started. */
export function goodreadsStatus(cell: string): ReadingStatus {
  const shelf = cell.trim().toLowerCase();
  return Object.hasOwn(statusByShelf, shelf) ? statusByShelf[shelf] : "not_started";
}

/** Whether a shelf name is one of the three Goodreads status shelves rather than the reader's own. */
export function isGoodreadsStatusShelf(name: string): boolean {
  return Object.hasOwn(statusByShelf, name.trim().toLowerCase());
}

/** A text that ends in a balanced parenthesised part, split into the text before it and the part's content. */
export function splitTrailingParenthesis(text: string): { base: string; content: string } | undefined {
  const trimmed = text.trim();
  if (!trimmed.endsWith(")")) return undefined;
  let depth = 0;
  for (let i = trimmed.length - 1; i >= 0; i -= 1) {
    const char = trimmed[i];
    if (char === ")") depth += 1;
    else if (char === "(") depth -= 1;
    if (depth === 0) {
      const base = trimmed.slice(0, i).trim();
      const content = trimmed.slice(i + 1, -1).trim();
      return base !== "" && content !== "" ? { base, content } : undefined;
    }
  }
  return undefined;
}

const volumeNumber = "[0-9]+(?:\\.[0-9]+)?";
const volumeJoiner = "\\s*(?:&|and|,|-|\u2013|\u2014)\\s*";
// The greedy series text runs to the last comma before "#"; a volume holds no "#", so that comma is unique.
const seriesPiece = new RegExp(`^(.+),\\s*#(${volumeNumber}(?:${volumeJoiner}${volumeNumber})*)$`, "is");

export interface GoodreadsTitle {
  title: string;
  series?: string;
  seriesVolume?: string;
}

/**
 * Title, series and volume from "Title (Series, #3)". Only the last parenthesised part counts; when it
 * names several series ("Discworld, #4; Death, #1") the first "name, #volume" piece is the series.
 */
export function parseGoodreadsTitle(cell: string): GoodreadsTitle {
  const title = cell.trim();
  const split = splitTrailingParenthesis(title);
  if (!split) return { title };
  for (const piece of split.content.split(";")) {
    const match = seriesPiece.exec(piece.trim());
    if (match && match[1].trim() !== "") {
      return { title: split.base, series: match[1].trim(), seriesVolume: match[2] };
    }
  }
  return { title };
}
