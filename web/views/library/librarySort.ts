// The library's order: sort values per column, composite keys compared part by part, missing values
// last in both directions, ties by title.
import { completionDates, isMissing, statusLabelOf, type Book } from "../../data/records/records";
import { collapseWhitespace, sharedCollator, sortCollator } from "../../data/records/textKeys";
import type { ColumnKey } from "../../data/store/viewPreferences";

export type { ColumnKey };
export type SortDirection = "asc" | "desc";
export type NamesByBook = ReadonlyMap<string, readonly string[]>;

/** A sort value: a number, a boolean, a text, or a composite key of text parts compared in turn. */
export type SortValue = number | boolean | string | readonly string[] | undefined;

const suffixes = new Set(["jr", "jr.", "sr", "sr.", "ii", "iii", "iv", "v"]);
const particles = new Set(["da", "das", "de", "del", "della", "der", "di", "dos", "du", "la", "le", "van", "von"]);

/** Surname first: [surname words, given names and suffixes], or nothing for a blank author. */
export function authorSortKey(author: unknown): [string, string] | undefined {
  if (typeof author !== "string") return undefined;
  // Most names are already in this form, and the opening order keys every author of the library.
  const text = collapseWhitespace(author);
  if (!text) return undefined;
  const comma = text.indexOf(",");
  if (comma > 0) return [text.slice(0, comma).trim(), text.slice(comma + 1).trim()];

  const words = text.split(" ");
  const taken: string[] = [];
  while (words.length > 1 && suffixes.has(words[words.length - 1].toLowerCase())) taken.unshift(words.pop()!);
  const suffixText = taken.join(" ");
  if (words.length === 1) return [words[0], suffixText];

  let surnameStart = words.length - 1;
  while (surnameStart > 0 && particles.has(words[surnameStart - 1].replace(/[.'’]/g, "").toLowerCase())) surnameStart -= 1;
  const given = words.slice(0, surnameStart).join(" ");
  return [words.slice(surnameStart).join(" "), suffixText ? `${given} ${suffixText}` : given];
}

/** [series, volume] when the book has a series, else nothing. */
export function seriesSortKey(book: Book): [string, string] | undefined {
  if (isMissing(book.series)) return undefined;
  return [String(book.series), isMissing(book.seriesVolume) ? "" : String(book.seriesVolume)];
}

/** The book's shelf names in character-code order joined with " | ", or nothing when on no shelf. */
export function shelfNamesText(book: Book, namesByBook: NamesByBook): string | undefined {
  const names = namesByBook.get(book.id);
  if (!names || names.length === 0) return undefined;
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0)).join(" | ");
}

/** The value a book sorts by under a column key (see the column table). */
export function sortValue(book: Book, key: ColumnKey, namesByBook: NamesByBook): SortValue {
  switch (key) {
    case "title":
      return book.title;
    case "author":
      return authorSortKey(book.author);
    case "series":
      return seriesSortKey(book);
    case "status":
      return statusLabelOf(book.status);
    case "shelves":
      return shelfNamesText(book, namesByBook);
    case "rating":
      return book.rating;
    case "format":
      return book.format;
    case "pages":
      return book.pages;
    case "reads":
      return completionDates(book).length;
    case "lastRead":
      return completionDates(book).at(-1);
    case "owned":
      return typeof book.owned === "boolean" ? book.owned : undefined;
  }
}

/** Absent, empty text, a non-finite number or an empty key: sorted after every value, by title. */
export const isMissingSortValue = (value: SortValue) =>
  isMissing(value) || (typeof value === "number" && Number.isNaN(value)) || (Array.isArray(value) && value.length === 0);

/** Two present sort values in ascending order: numbers and booleans by value, texts and their parts by the sort collator. */
export function compareSortValues(a: Exclude<SortValue, undefined>, b: Exclude<SortValue, undefined>): number {
  if (typeof a === "number" && typeof b === "number") return a - b;
  if (typeof a === "boolean" && typeof b === "boolean") return Number(a) - Number(b);
  const collator = sortCollator();
  const aParts = Array.isArray(a) ? a : [String(a)];
  const bParts = Array.isArray(b) ? b : [String(b)];
  for (let i = 0; i < Math.max(aParts.length, bParts.length); i += 1) {
    const result = collator.compare(aParts[i] ?? "", bParts[i] ?? "");
    if (result !== 0) return result;
  }
  return 0;
}

const titleOrder = (a: Book, b: Book) => sharedCollator().compare(String(a.title ?? ""), String(b.title ?? ""));

export function compareBooksForSort(a: Book, b: Book, key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook): number {
  const aValue = sortValue(a, key, namesByBook);
  const bValue = sortValue(b, key, namesByBook);
  const aMissing = isMissingSortValue(aValue);
  const bMissing = isMissingSortValue(bValue);
  if (aMissing && bMissing) return titleOrder(a, b);
  if (aMissing !== bMissing) return aMissing ? 1 : -1;
  const result = compareSortValues(aValue as Exclude<SortValue, undefined>, bValue as Exclude<SortValue, undefined>);
  const directed = direction === "desc" ? -result : result;
  return directed !== 0 ? directed : titleOrder(a, b);
}
