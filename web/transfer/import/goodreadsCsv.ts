// Turns a Goodreads library export (CSV) into an import batch of new books and their shelf names.
import type { Book } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";
import { nowIso } from "../../data/records/clock";
import { cellAt, columnPositions, csvColumns, tokenizeCsv } from "./csv";
import { readGoodreadsDate, settledDayMonthOrder, unreadDatesWarning, type DayMonthOrder } from "./goodreadsDates";
import { goodreadsColumns, mendRunInHeader, type GoodreadsColumn } from "./goodreadsHeader";
import { resolveSources, type ChosenFile, type ImportBatch, type ImportItem, type ReaderSources, withDefinedFields } from "./importBatch";
import { countOf } from "../../data/records/countText";
import { goodreadsStatus, isGoodreadsStatusShelf, parseGoodreadsTitle, unwrapSpreadsheetText } from "./goodreadsFields";
import { collapseWhitespace, formatFromBinding, optionalText, positiveNumber, splitCommaList, splitNameList } from "./textReaders";

export const noRowsMessage = "The Goodreads CSV did not contain any rows.";
export const notGoodreadsMessage = "This does not look like a Goodreads library export.";

const requiredColumns = ["Book Id", "Title", "Author", "Exclusive Shelf"] as const;

/** One data row of the export, read by column name through the positions of the file's header. */
interface Row {
  at: Partial<Record<GoodreadsColumn, number>>;
  cells: readonly string[];
}

/** A column the header lacks reads as empty cells, in every export layout. */
const cellOf = (row: Row, column: GoodreadsColumn): string => cellAt(row.cells, row.at[column]);

/** Reviews and notes carry HTML line breaks; the reader sees them as real ones. */
const withLineBreaks = (text: string) => text.replace(/<br\s*\/?>/gi, "\n");

function isbnOf(row: Row): string | undefined {
  const isbn13 = unwrapSpreadsheetText(cellOf(row, "ISBN13"));
  const isbn = normalizeIsbn(isbn13 !== "" ? isbn13 : unwrapSpreadsheetText(cellOf(row, "ISBN")));
  return isbn === "" ? undefined : isbn;
}

function publicationYearOf(row: Row): number | undefined {
  const published = cellOf(row, "Year Published");
  return positiveNumber(published !== "" ? published : cellOf(row, "Original Publication Year"));
}

const dateColumns = ["Date Read", "Date Added"] as const;

/** The file's dates read in the order the file settles, counting the ones that cannot be read. */
class DateReader {
  unread = 0;
  example = "";

  constructor(
    private readonly order: DayMonthOrder | undefined,
    private readonly currentYear: number,
  ) {}

  /** The cell's date; an empty cell is nothing, any other cell that gives none is counted. */
  read(cell: string): string | undefined {
    if (cell.trim() === "") return undefined;
    const date = readGoodreadsDate(cell, this.order, this.currentYear);
    if (date === undefined && (this.unread += 1) === 1) this.example = cell.trim();
    return date;
  }
}

function bookOf(row: Row, id: string, readingTime: string, dates: DateReader): Book {
  const { title, series, seriesVolume } = parseGoodreadsTitle(cellOf(row, "Title"));
  const readDate = dates.read(cellOf(row, "Date Read"));
  const addedCell = cellOf(row, "Date Added");
  const addedDate = dates.read(addedCell);
  // An empty cell takes the reading time; one that cannot be read stays absent rather than becoming now.
  const dateAdded = addedDate !== undefined ? `${addedDate}T00:00:00.000Z` : addedCell.trim() === "" ? readingTime : undefined;
  const optional: Partial<Book> = {
    isbn: isbnOf(row),
    series,
    seriesVolume,
    pages: positiveNumber(cellOf(row, "Number of Pages")),
    publicationYear: publicationYearOf(row),
    publisher: optionalText(cellOf(row, "Publisher")),
    format: formatFromBinding(cellOf(row, "Binding")),
    rating: positiveNumber(cellOf(row, "My Rating")),
    review: optionalText(withLineBreaks(cellOf(row, "My Review"))),
    notes: optionalText(withLineBreaks(cellOf(row, "Private Notes"))),
    dateAdded,
  };
  const book: Book = {
    id,
    title,
    author: collapseWhitespace(cellOf(row, "Author")) || "Unknown author",
    additionalAuthors: splitNameList(cellOf(row, "Additional Authors")),
    status: goodreadsStatus(cellOf(row, "Exclusive Shelf")),
    owned: Number(cellOf(row, "Owned Copies")) > 0,
    shelfIds: [],
    tags: [],
    metadataSource: "goodreads",
    sourceIds: { goodreads: cellOf(row, "Book Id") },
    readDates: readDate === undefined ? [] : [readDate],
    createdAt: readingTime,
    updatedAt: readingTime,
  };
  return withDefinedFields(book, optional);
}

function shelfNamesOf(row: Row): string[] {
  return splitCommaList(cellOf(row, "Bookshelves")).filter((name) => !isGoodreadsStatusShelf(name));
}

/**
 * Reads the chosen Goodreads export. Fails with a message when the file has no data rows or lacks a
 * column every Goodreads export has; otherwise every titled row becomes one item, in file order.
 */
export async function parseGoodreadsCsv(file: ChosenFile, sources: ReaderSources = {}): Promise<ImportBatch> {
  const text = await file.text();
  const tokens = tokenizeCsv(text);
  const mended = mendRunInHeader(tokens.rows, requiredColumns);
  const table = csvColumns({ ...tokens, rows: mended.rows });
  const { header, unclosedQuoteLine } = table;
  const at = columnPositions(table, goodreadsColumns);
  const rows: Row[] = table.rows.map((cells) => ({ at, cells }));
  if (rows.length === 0) throw new Error(noRowsMessage);
  if (requiredColumns.some((column) => !header.includes(column))) throw new Error(notGoodreadsMessage);

  const { clock, newId } = resolveSources(sources);
  const readingTime = nowIso(clock);
  const dateCells: string[] = [];
  for (const row of rows) for (const column of dateColumns) dateCells.push(cellOf(row, column));
  const order = settledDayMonthOrder(dateCells);
  const dates = new DateReader(order, Number(readingTime.slice(0, 4)));
  const items: ImportItem[] = [];
  let untitled = 0;
  let rereads = 0;
  for (const row of rows) {
    if (Number(cellOf(row, "Read Count")) > 1) rereads += 1;
    if (cellOf(row, "Title").trim() === "") {
      untitled += 1;
      continue;
    }
    items.push({ book: bookOf(row, newId(), readingTime, dates), shelfNames: shelfNamesOf(row) });
  }

  const warnings: string[] = [];
  if (mended.warning !== undefined) warnings.push(mended.warning);
  if (unclosedQuoteLine !== undefined) {
    warnings.push(
      `A quoted cell that opens on line ${unclosedQuoteLine} is never closed, so the rest of the file was read into that one cell and the rows after it are missing. Check the file's quotation marks and import it again.`,
    );
  }
  if (untitled > 0) {
    warnings.push(`${countOf(untitled, "Goodreads row", "Goodreads rows")} without a title ${untitled === 1 ? "was" : "were"} skipped.`);
  }
  if (dates.unread > 0) warnings.push(unreadDatesWarning(dates.unread, dates.example));
  if (rereads > 0) {
    warnings.push(
      `${rereads} Goodreads record(s) report more than one read, but the CSV provides only one Date Read field; Leafmark preserves the available completion date without inventing missing reread dates.`,
    );
  }
  return { source: "goodreads", items, warnings };
}
