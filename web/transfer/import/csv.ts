// Reads comma-separated text into header-keyed row records, one pass over its characters.

/** One data row: each header name mapped to that column's cell text. */
export type CsvRecord = Readonly<Record<string, string>>;

export interface CsvRows {
  rows: string[][];
  /** The line on which a quoted stretch opened that the text never closes; absent when all close. */
  unclosedQuoteLine?: number;
}

export interface CsvTable {
  header: string[];
  records: CsvRecord[];
  unclosedQuoteLine?: number;
}

const QUOTE = 0x22;
const COMMA = 0x2c;
const LINE_FEED = 0x0a;

const withoutTrailingReturn = (cell: string) => (cell.endsWith("\r") ? cell.slice(0, -1) : cell);

const isEmptyRow = (cells: string[]) => cells.every((cell) => cell === "");

/**
 * Splits text into rows of cells. A double quote opens a quoted stretch anywhere in a cell and is not
 * kept; inside one, a doubled quote is one quote character and a single quote closes it. Outside, a
 * comma ends the cell and a line feed ends the row (a carriage return before it is dropped, a lone one
 * is text). Rows after the first whose cells are all empty are dropped as they are read, so a file of
 * blank lines costs no more than its characters.
 */
export function tokenizeCsv(text: string): CsvRows {
  const rows: string[][] = [];
  let row: string[] = [];
  let cell = "";
  let quoted = false;
  let line = 1;
  let quoteLine = 0;
  // Plain characters are copied in runs rather than one by one; `runStart` marks the pending run.
  let runStart = 0;
  const length = text.length;
  let i = 0;
  while (i < length) {
    const code = text.charCodeAt(i);
    if (quoted) {
      if (code === QUOTE) {
        cell += text.slice(runStart, i);
        if (text.charCodeAt(i + 1) === QUOTE) {
          cell += '"';
          i += 2;
        } else {
          quoted = false;
          i += 1;
        }
        runStart = i;
        continue;
      }
      if (code === LINE_FEED) line += 1;
      i += 1;
      continue;
    }
    if (code === QUOTE || code === COMMA || code === LINE_FEED) {
      cell += text.slice(runStart, i);
      if (code === QUOTE) {
        quoted = true;
        quoteLine = line;
      } else if (code === COMMA) {
        row.push(cell);
        cell = "";
      } else if (row.length === 0 && rows.length > 0 && (cell === "" || cell === "\r")) {
        // A blank line: nothing to keep, so nothing is built.
        cell = "";
        line += 1;
      } else {
        row.push(withoutTrailingReturn(cell));
        if (rows.length === 0 || !isEmptyRow(row)) rows.push(row);
        row = [];
        cell = "";
        line += 1;
      }
      i += 1;
      runStart = i;
      continue;
    }
    i += 1;
  }
  cell += text.slice(runStart, length);
  if (cell !== "" || row.length > 0) {
    row.push(withoutTrailingReturn(cell));
    if (rows.length === 0 || !isEmptyRow(row)) rows.push(row);
  }
  return quoted ? { rows, unclosedQuoteLine: quoteLine } : { rows };
}

/** The header and the data rows as cell lists, each header name with its column. */
export interface CsvColumns {
  header: string[];
  /** Each header name's column; of two equal names, the later. */
  columnOf: ReadonlyMap<string, number>;
  /** The data rows that hold any text. */
  rows: string[][];
  unclosedQuoteLine?: number;
}

/** The header (first row, a leading byte-order mark and blanks removed) and the data rows that hold any text. */
export function csvColumns({ rows, unclosedQuoteLine }: CsvRows): CsvColumns {
  const header = rows.length === 0 ? [] : rows[0].map((name) => name.replace(/^\uFEFF/, "").trim());
  const columnOf = new Map<string, number>();
  header.forEach((name, column) => columnOf.set(name, column));
  const table: CsvColumns = { header, columnOf, rows: rows.slice(1).filter((cells) => !isEmptyRow(cells)) };
  if (unclosedQuoteLine !== undefined) table.unclosedQuoteLine = unclosedQuoteLine;
  return table;
}

/**
 * Each named column's position in the header, looked up once for a whole file; a name the header
 * lacks has none.
 */
export function columnPositions<Name extends string>(table: CsvColumns, names: readonly Name[]): Partial<Record<Name, number>> {
  const positions: Partial<Record<Name, number>> = {};
  for (const name of names) {
    const at = table.columnOf.get(name);
    if (at !== undefined) positions[name] = at;
  }
  return positions;
}

/** The cell at a column position: empty where the header lacks the column or the row is shorter than the header. */
export const cellAt = (cells: readonly string[], at: number | undefined): string => (at === undefined ? "" : (cells[at] ?? ""));

/**
 * The header and one record per data row; a row shorter than the header reads empty cells, a longer one
 * loses its extras, and of two equal header names the later column wins.
 */
export function csvTable(rows: CsvRows): CsvTable {
  const { header, rows: data, unclosedQuoteLine } = csvColumns(rows);
  const table: CsvTable = { header, records: [] };
  if (unclosedQuoteLine !== undefined) table.unclosedQuoteLine = unclosedQuoteLine;
  for (const cells of data) {
    // No prototype, so a column named like an Object member ("__proto__", "constructor") stays data.
    const record: Record<string, string> = Object.create(null);
    header.forEach((name, column) => {
      record[name] = cells[column] ?? "";
    });
    table.records.push(record);
  }
  return table;
}

/** The header and the records of CSV text. */
export const readCsv = (text: string): CsvTable => csvTable(tokenizeCsv(text));

/** The data rows of CSV text as records keyed by header name. */
export function parseCsv(text: string): CsvRecord[] {
  return readCsv(text).records;
}
