// Turns a LibraryThing JSON export into an import batch: one new book per catalogue entry, with the
// collections that become shelves.
import { notJsonMessage, parseJsonText } from "../jsonText";
import type { Book } from "../../data/records/records";
import { nowIso } from "../../data/records/clock";
import { resolveSources, withDefinedFields, type ChosenFile, type ImportBatch, type ImportItem, type ReaderSources } from "./importBatch";
import { countOf } from "../../data/records/countText";
import {
  firstNameFirst,
  isLibraryThingOwned,
  isLibraryThingStatusCollection,
  isoDateOnly,
  leadingYear,
  libraryThingPublisher,
  libraryThingStatus,
  pickLibraryThingIsbn,
} from "./libraryThingFields";
import { countSeries, pickSeriesName, type SeriesCounts } from "./libraryThingSeries";
import { decodeHtmlEntities, formatFromBinding, optionalText, positiveNumber } from "./textReaders";
import { isPlainObject } from "../../data/records/records";

export const notLibraryThingMessage = "This does not look like a LibraryThing JSON export.";
export const noBooksMessage = "The LibraryThing JSON did not contain any books.";

export const libraryThingWarnings = [
  "LibraryThing exports can list the same work under several translated series names. Leafmark now prefers an English-looking series name when one is available, then uses collection-wide consistency to choose among the remaining candidates; review series/volume fields after import if needed.",
  "LibraryThing catalog entry IDs are treated as individual owned entries. Re-importing the same entry updates it, while separate LibraryThing entries with the same title or ISBN remain separate Leafmark books.",
] as const;

type Entry = Readonly<Record<string, unknown>>;

const isObject = (value: unknown): value is Entry => isPlainObject<Entry>(value);

/** A member read as text: entities decoded; a number is written out; anything else is nothing. */
function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return decodeHtmlEntities(value);
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** A member read as a list of texts: a single text is a list of one; other elements are dropped. */
function textsOf(value: unknown): string[] {
  const list = Array.isArray(value) ? value : [value];
  return list.map(textOf).filter((text): text is string => text !== undefined);
}

const trimmedTexts = (value: unknown) =>
  textsOf(value)
    .map((text) => text.trim())
    .filter((text) => text !== "");

/**
 * Older exports hold several objects back to back instead of one document. The top-level values'
 * texts when the whole text is such a run of two or more objects, else nothing.
 */
function concatenatedObjects(text: string): string[] | undefined {
  const pieces: string[] = [];
  let depth = 0;
  let start = -1;
  let inString = false;
  for (let i = 0; i < text.length; i += 1) {
    const char = text[i];
    if (inString) {
      if (char === "\\") i += 1;
      else if (char === '"') inString = false;
      continue;
    }
    if (depth === 0 && char !== "{") {
      if (/\s/.test(char)) continue;
      return undefined;
    }
    if (char === '"') inString = true;
    else if (char === "{" || char === "[") {
      if (depth === 0) start = i;
      depth += 1;
    } else if (char === "}" || char === "]") {
      depth -= 1;
      if (depth === 0) pieces.push(text.slice(start, i + 1));
    }
  }
  return depth === 0 && pieces.length > 1 ? pieces : undefined;
}

/** The root objects of the file; fails when the text is not JSON or a root is no object. */
function readRoots(text: string): Entry[] {
  let roots: unknown[];
  try {
    roots = [JSON.parse(text)];
  } catch {
    const pieces = concatenatedObjects(text);
    if (!pieces) throw new Error(notJsonMessage);
    roots = pieces.map(parseJsonText);
  }
  if (!roots.every(isObject)) throw new Error(notLibraryThingMessage);
  return roots as Entry[];
}

const isWholeNumberKey = (key: string) => /^(0|[1-9][0-9]*)$/.test(key);
const byNumericValue = (a: string, b: string) => a.length - b.length || (a < b ? -1 : a > b ? 1 : 0);

/** Member values in key order: whole-number keys ascending, then the other keys in file order. */
function orderedMembers(roots: Entry[]): unknown[] {
  const members = new Map<string, unknown>();
  for (const root of roots) for (const key of Object.keys(root)) members.set(key, root[key]);
  const keys = [...members.keys()];
  const numeric = keys.filter(isWholeNumberKey).sort(byNumericValue);
  const others = keys.filter((key) => !isWholeNumberKey(key));
  return [...numeric, ...others].map((key) => members.get(key));
}

const isEntry = (member: unknown): member is Entry => isObject(member) && (textOf(member.title) ?? "") !== "";

const roleIsAuthor = (role: unknown) => {
  const text = typeof role === "string" ? role.trim().toLowerCase() : "";
  return text === "" || text === "author";
};

function authorsOf(entry: Entry): { author: string; additionalAuthors: string[] } {
  const authors = (Array.isArray(entry.authors) ? entry.authors : []).filter(isObject).filter((author) => roleIsAuthor(author.role));
  const nameOf = (author: Entry) => optionalText(textOf(author.fl)) ?? firstNameFirst(textOf(author.lf));
  const first = authors[0];
  const author =
    optionalText(textOf(first?.fl)) ??
    firstNameFirst(textOf(entry.primaryauthor)) ??
    (first ? firstNameFirst(textOf(first.lf)) : undefined) ??
    "Unknown author";
  const additionalAuthors = authors
    .slice(1)
    .map(nameOf)
    .filter((name): name is string => name !== undefined);
  return { author, additionalAuthors };
}

const firstText = (value: unknown) => trimmedTexts(value)[0];

function formatOf(member: unknown): Book["format"] {
  const first = Array.isArray(member) ? member[0] : member;
  return isObject(first) ? formatFromBinding(textOf(first.text)) : undefined;
}

function sourceIdsOf(booksId: unknown): Record<string, string> {
  const id = textOf(booksId)?.trim();
  return id ? { librarything: id } : {};
}

function itemOf(entry: Entry, id: string, counts: SeriesCounts, readingTime: string): ImportItem {
  const title = (textOf(entry.title) ?? "").trim();
  const collections = trimmedTexts(entry.collections);
  const readDate = isoDateOnly(entry.dateread);
  const entryDate = isoDateOnly(entry.entrydate);
  const book: Book = {
    id,
    title,
    ...authorsOf(entry),
    status: libraryThingStatus(collections, readDate !== undefined),
    owned: isLibraryThingOwned(collections),
    shelfIds: [],
    tags: trimmedTexts(entry.tags),
    metadataSource: "librarything",
    sourceIds: sourceIdsOf(entry.books_id),
    dateAdded: entryDate === undefined ? readingTime : `${entryDate}T00:00:00.000Z`,
    readDates: readDate === undefined ? [] : [readDate],
    createdAt: readingTime,
    updatedAt: readingTime,
  };
  const rating = entry.rating;
  withDefinedFields(book, {
    isbn: pickLibraryThingIsbn(entry.isbn, entry.originalisbn),
    series: pickSeriesName(textsOf(entry.series), counts, title),
    publicationYear: leadingYear(entry.date),
    publisher: libraryThingPublisher(textOf(entry.publication)),
    language: firstText(entry.language_codeA) ?? firstText(entry.language),
    pages: positiveNumber(entry.pages),
    format: formatOf(entry.format),
    rating: typeof rating === "number" && Number.isFinite(rating) && rating > 0 ? rating : undefined,
    genre: firstText(entry.genre),
    review: optionalText(textOf(entry.review)),
  });
  return { book, shelfNames: collections.filter((name) => !isLibraryThingStatusCollection(name)) };
}

/**
 * Reads the chosen LibraryThing export. Fails with a message when the text is not JSON, its root is no
 * object, or no member is a titled entry; otherwise every titled entry becomes one item, in key order.
 */
export async function parseLibraryThingJson(file: ChosenFile, sources: ReaderSources = {}): Promise<ImportBatch> {
  const text = await file.text();
  const entries = orderedMembers(readRoots(text)).filter(isEntry);
  // A title of blanks passes as an entry but cannot make a book.
  const titled = entries.filter((entry) => (textOf(entry.title) ?? "").trim() !== "");
  if (titled.length === 0) throw new Error(noBooksMessage);

  const counts = countSeries(entries.map((entry) => textsOf(entry.series)));
  const { clock, newId } = resolveSources(sources);
  const readingTime = nowIso(clock);
  const items = titled.map((entry) => itemOf(entry, newId(), counts, readingTime));

  const warnings: string[] = [...libraryThingWarnings];
  const untitled = entries.length - titled.length;
  if (untitled > 0) {
    warnings.push(`${countOf(untitled, "LibraryThing entry", "LibraryThing entries")} without a title ${untitled === 1 ? "was" : "were"} skipped.`);
  }
  return { source: "librarything", items, warnings };
}
