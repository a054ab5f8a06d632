// Turns a Goodreads library export (CSV) into an import batch of new books and their shelf names.
import { normalizeIsbn, type Book } from "../../data/records/records";
import { nowIso } from "../../data/records/clock";
import { readCsv, type CsvRecord } from "./csv";
import { resolveSources, type ChosenFile, type ImportBatch, type ImportItem, type ReaderSources, withDefinedFields } from "./importBatch";
import { countOf } from "../../data/records/countText";
import {
  goodreadsDate,
  goodreadsStatus,
  goodreadsTimestamp,
  isGoodreadsStatusShelf,
  parseGoodreadsTitle,
  unwrapSpreadsheetText,
} from "./goodreadsFields";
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

function bookOf(record: CsvRecord, id: string, readingTime: string): Book {
  const { title, series, seriesVolume } = parseGoodreadsTitle(cellOf(record, "Title"));
  const readDate = goodreadsDate(cellOf(record, "Date Read"));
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
    dateAdded: goodreadsTimestamp(cellOf(record, "Date Added")) ?? readingTime,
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
  const { header, records, unclosedQuoteLine } = readCsv(text);
  if (records.length === 0) throw new Error(noRowsMessage);
  if (requiredColumns.some((column) => !header.includes(column))) throw new Error(notGoodreadsMessage);

  const { clock, newId } = resolveSources(sources);
  const readingTime = nowIso(clock);
  const items: ImportItem[] = [];
  let untitled = 0;
  let rereads = 0;
  for (const record of records) {
    if (Number(cellOf(record, "Read Count")) > 1) rereads += 1;
    if (cellOf(record, "Title").trim() === "") {
      untitled += 1;
      continue;
    }
    items.push({ book: bookOf(record, newId(), readingTime), shelfNames: shelfNamesOf(record) });
  }

  const warnings: string[] = [];
  if (unclosedQuoteLine !== undefined) {
    warnings.push(
      `A quoted cell that opens on line ${unclosedQuoteLine} is never closed, so the rest of the file was read into that one cell and the rows after it are missing. Check the file's quotation marks and import it again.`,
    );
  }
  if (untitled > 0) {
    warnings.push(`${countOf(untitled, "Goodreads row", "Goodreads rows")} without a title ${untitled === 1 ? "was" : "were"} skipped.`);
  }
  if (rereads > 0) {
    warnings.push(
      `${rereads} Goodreads record(s) report more than one read, but the CSV provides only one Date Read field; Leafmark preserves the available completion date without inventing missing reread dates.`,
    );
  }
  return { source: "goodreads", items, warnings };
}
