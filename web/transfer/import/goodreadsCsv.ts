// Turns a Goodreads library export (CSV) into an import batch of new books and their shelf names.
import type { Book } from "../../data/records/records";
import { normalizeIsbn } from "../../data/records/isbn";
import { nowIso } from "../../data/records/clock";
import { csvTable, tokenizeCsv, type CsvRecord } from "./csv";
import { readGoodreadsDate, settledDayMonthOrder, unreadDatesWarning, type DayMonthOrder } from "./goodreadsDates";
import { mendRunInHeader } from "./goodreadsHeader";
import { resolveSources, type ChosenFile, type ImportBatch, type ImportItem, type ReaderSources, withDefinedFields } from "./importBatch";
import { countOf } from "../../data/records/countText";
import { goodreadsStatus, isGoodreadsStatusShelf, parseGoodreadsTitle, unwrapSpreadsheetText } from "./goodreadsFields";
import { collapseWhitespace, formatFromBinding, optionalText, positiveNumber, splitCommaList, splitNameList } from "./textReaders";

export const noRowsMessage = "The Goodreads CSV did not contain any rows.";
export const notGoodreadsMessage = "This does not look like a Goodreads library export.";

const requiredColumns = ["Book Id", "Title", "Author", "Exclusive Shelf"] as const;

/** A column the header lacks reads as empty cells, in every export layout. */
const cellOf = (record: CsvRecord, column: string): string => record[column] ?? "";

/** Reviews and notes carry HTML line breaks; the reader sees them as real ones. */
const withLineBreaks = (text: string) => text.replace(/<br\s*\/?>/gi, "\n");

function isbnOf(record: CsvRecord): string | undefined {
  const isbn13 = unwrapSpreadsheetText(cellOf(record, "ISBN13"));
  const isbn = normalizeIsbn(isbn13 !== "" ? isbn13 : unwrapSpreadsheetText(cellOf(record, "ISBN")));
  return isbn === "" ? undefined : isbn;
}

function publicationYearOf(record: CsvRecord): number | undefined {
  const published = cellOf(record, "Year Published");
  return positiveNumber(published !== "" ? published : cellOf(record, "Original Publication Year"));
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

function bookOf(record: CsvRecord, id: string, readingTime: string, dates: DateReader): Book {
  const { title, series, seriesVolume } = parseGoodreadsTitle(cellOf(record, "Title"));
  const readDate = dates.read(cellOf(record, "Date Read"));
  const addedCell = cellOf(record, "Date Added");
  const addedDate = dates.read(addedCell);
  // An empty cell takes the reading time; one that cannot be read stays absent rather than becoming now.
  const dateAdded = addedDate !== undefined ? `${addedDate}T00:00:00.000Z` : addedCell.trim() === "" ? readingTime : undefined;
  const optional: Partial<Book> = {
    isbn: isbnOf(record),
    series,
    seriesVolume,
    pages: positiveNumber(cellOf(record, "Number of Pages")),
    publicationYear: publicationYearOf(record),
    publisher: optionalText(cellOf(record, "Publisher")),
    format: formatFromBinding(cellOf(record, "Binding")),
    rating: positiveNumber(cellOf(record, "My Rating")),
    review: optionalText(withLineBreaks(cellOf(record, "My Review"))),
    notes: optionalText(withLineBreaks(cellOf(record, "Private Notes"))),
    dateAdded,
  };
  const book: Book = {
    id,
    title,
    author: collapseWhitespace(cellOf(record, "Author")) || "Unknown author",
    additionalAuthors: splitNameList(cellOf(record, "Additional Authors")),
    status: goodreadsStatus(cellOf(record, "Exclusive Shelf")),
    owned: Number(cellOf(record, "Owned Copies")) > 0,
    shelfIds: [],
    tags: [],
    metadataSource: "goodreads",
    sourceIds: { goodreads: cellOf(record, "Book Id") },
    readDates: readDate === undefined ? [] : [readDate],
    createdAt: readingTime,
    updatedAt: readingTime,
  };
  return withDefinedFields(book, optional);
}

function shelfNamesOf(record: CsvRecord): string[] {
  return splitCommaList(cellOf(record, "Bookshelves")).filter((name) => !isGoodreadsStatusShelf(name));
}

/**
 * Reads the chosen Goodreads export. Fails with a message when the file has no data rows or lacks a
 * column every Goodreads export has; otherwise every titled row becomes one item, in file order.
 */
export async function parseGoodreadsCsv(file: ChosenFile, sources: ReaderSources = {}): Promise<ImportBatch> {
  const text = await file.text();
  const tokens = tokenizeCsv(text);
  const mended = mendRunInHeader(tokens.rows, requiredColumns);
  const { header, records, unclosedQuoteLine } = csvTable({ ...tokens, rows: mended.rows });
  if (records.length === 0) throw new Error(noRowsMessage);
  if (requiredColumns.some((column) => !header.includes(column))) throw new Error(notGoodreadsMessage);

  const { clock, newId } = resolveSources(sources);
  const readingTime = nowIso(clock);
  const order = settledDayMonthOrder(records.flatMap((record) => dateColumns.map((column) => cellOf(record, column))));
  const dates = new DateReader(order, Number(readingTime.slice(0, 4)));
  const items: ImportItem[] = [];
  let untitled = 0;
  let rereads = 0;
  for (const record of records) {
    if (Number(cellOf(record, "Read Count")) > 1) rereads += 1;
    if (cellOf(record, "Title").trim() === "") {
      untitled += 1;
      continue;
    }
    items.push({ book: bookOf(record, newId(), readingTime, dates), shelfNames: shelfNamesOf(record) });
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
