// A Goodreads header line that runs into the first book (no line break after its last cell): found by
// a header cell that is a column name run into the first book's first cell, and mended where that is safe.

/** Every column a Goodreads library export has had, in the order of the longest layout. */
export const goodreadsColumns = [
  "Book Id",
  "Title",
  "Author",
  "Author l-f",
  "Additional Authors",
  "ISBN",
  "ISBN13",
  "My Rating",
  "Average Rating",
  "Publisher",
  "Binding",
  "Number of Pages",
  "Year Published",
  "Original Publication Year",
  "Date Read",
  "Date Added",
  "Bookshelves",
  "Bookshelves with positions",
  "Exclusive Shelf",
  "My Review",
  "Spoiler",
  "Private Notes",
  "Read Count",
  "Recommended For",
  "Recommended By",
  "Owned Copies",
  "Original Purchase Date",
  "Original Purchase Location",
  "Condition",
  "Condition Description",
  "BCID",
] as const;

export type GoodreadsColumn = (typeof goodreadsColumns)[number];

export interface MendedRows {
  rows: string[][];
  /** The preview note naming the header cells that were not column names; absent when nothing ran in. */
  warning?: string;
}

const known: ReadonlySet<string> = new Set(goodreadsColumns);
const withoutMark = (cell: string) => cell.replace(/^\uFEFF/, "");

/** The longest column name the cell starts with and goes on past, or nothing. */
function runInColumn(name: string): string | undefined {
  let found: string | undefined;
  for (const column of goodreadsColumns) {
    if (name.length > column.length && name.startsWith(column) && (found === undefined || column.length > found.length)) found = column;
  }
  return found;
}

/**
 * Whether the header cell at `junction` is `column` run into the first book rather than an extra column
 * named like it ("Date Read 2", "Owned Copies (shop)"): the column is named nowhere else in the header,
 * no later cell is a column name (they are the first book's values), and what follows the name reads as
 * the first column's value (a Goodreads book id is digits).
 */
function isRunIn(header: string[], junction: number, column: string): boolean {
  if (header.some((name, index) => index !== junction && name === column)) return false;
  if (header.slice(junction + 1).some((name) => known.has(name))) return false;
  const firstCell = header[junction].slice(column.length);
  return header[0] !== "Book Id" || /^[0-9]+$/.test(firstCell);
}

function namedCells(cells: string[]): string {
  const named = cells
    .slice(0, 3)
    .map((cell) => `“${cell}”`)
    .join(", ");
  return cells.length > 3 ? `${named} and ${cells.length - 3} more` : named;
}

/**
 * The rows with the header mended when its cells are Goodreads columns up to one that runs on into the
 * first book's first cell. The book is read from the cells after that point when they are exactly as
 * many as the mended header has columns; otherwise it is left out. Either way the warning says so.
 */
export function mendRunInHeader(rows: string[][], requiredColumns: readonly string[]): MendedRows {
  if (rows.length === 0) return { rows };
  const header = rows[0].map((cell) => withoutMark(cell).trim());
  const junction = header.findIndex((name) => !known.has(name));
  const column = junction < 0 ? undefined : runInColumn(header[junction]);
  if (column === undefined || !isRunIn(header, junction, column)) return { rows };

  const mended = [...header.slice(0, junction), column];
  if (!requiredColumns.every((name) => mended.includes(name))) return { rows };
  const raw = withoutMark(rows[0][junction]);
  const firstCell = raw.trimStart().slice(column.length);
  const bookCells = [firstCell, ...rows[0].slice(junction + 1)];
  const readable = bookCells.length === mended.length;
  const unexpected = namedCells(header.slice(junction));
  const outcome = readable ? "The first book was read from those cells." : "The first book could not be told apart from the header and was left out.";
  return {
    rows: readable ? [mended, bookCells, ...rows.slice(1)] : [mended, ...rows.slice(1)],
    warning: `The header line runs into the first book, so it holds cells that are not Goodreads columns: ${unexpected}. ${outcome}`,
  };
}
