// Records read back from Leafmark's own files (exports and recovery backups), brought to their declared
// field types at the door so a hand-edited or damaged file cannot put malformed values into the library.
import { isPlainObject as isJsonObject } from "../../data/records/records";

export type RawRecord = Record<string, unknown>;

export const isPlainObject = (value: unknown): value is RawRecord => isJsonObject<RawRecord>(value);

/** Text as given; a finite number as its digits; anything else is no text. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** A non-empty text id, or nothing. */
export const idOf = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

function numberOf(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string" && value.trim() !== "") {
    const parsed = Number(value);
    return Number.isFinite(parsed) ? parsed : undefined;
  }
  return undefined;
}

export const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.map(textOf).filter((entry): entry is string => entry !== undefined) : [];

const objectList = (value: unknown): RawRecord[] | undefined =>
  Array.isArray(value) ? value.filter(isPlainObject).map((entry) => ({ ...entry })) : undefined;

const optionalTextFields = [
  "isbn", "series", "seriesVolume", "publisher", "language", "format", "condition", "status", "genre", "description",
  "review", "notes", "coverUrl", "coverAssetId", "coverAssetToken", "coverSourceUrl", "cachedCoverDataUrl",
  "metadataSource", "metadataWorkId", "metadataEditionId", "metadataMatchType", "dateAdded", "dateRead", "createdAt",
  "updatedAt",
] as const;
const numberFields = ["pages", "publicationYear", "rating"] as const;
const textListFields = ["additionalAuthors", "shelfIds", "tags", "readDates", "duplicateIgnoreIds"] as const;
const objectListFields = ["readingSessions", "loans", "metadataSourceRefs"] as const;
const objectFields = ["sourceIds", "metadataSources", "seriesMetadata", "seriesCompletionOverride"] as const;

function setOrDrop(record: RawRecord, field: string, value: unknown): void {
  if (value === undefined) delete record[field];
  else record[field] = value;
}

/**
 * A copy of a book from a file with every declared field of the right type; a field that cannot be read
 * as its type is left out (lists become empty), and members this version does not know stay as data.
 */
export function coerceBookFields(raw: RawRecord): RawRecord {
  const book: RawRecord = { ...raw };
  for (const field of optionalTextFields) if (field in raw) setOrDrop(book, field, textOf(raw[field]));
  for (const field of numberFields) if (field in raw) setOrDrop(book, field, numberOf(raw[field]));
  for (const field of textListFields) if (field in raw) book[field] = textList(raw[field]);
  for (const field of objectListFields) if (field in raw) setOrDrop(book, field, objectList(raw[field]));
  for (const field of objectFields) if (field in raw) setOrDrop(book, field, isPlainObject(raw[field]) ? { ...raw[field] } : undefined);
  if ("owned" in raw) setOrDrop(book, "owned", typeof raw.owned === "boolean" ? raw.owned : undefined);
  if ("coverArchivePending" in raw) setOrDrop(book, "coverArchivePending", raw.coverArchivePending === true ? true : undefined);
  for (const field of ["title", "author"] as const) if (field in raw) setOrDrop(book, field, textOf(raw[field]));
  return book;
}

/** Rule groups and rules as lists of objects; a group without a rules list gets an empty one. */
export function coerceShelfRules(raw: RawRecord): { rules?: RawRecord[]; ruleGroups?: RawRecord[] } {
  const rules = objectList(raw.rules);
  const ruleGroups = objectList(raw.ruleGroups)?.map((group) => ({ ...group, rules: objectList(group.rules) ?? [] }));
  return { ...(rules ? { rules } : {}), ...(ruleGroups ? { ruleGroups } : {}) };
}
