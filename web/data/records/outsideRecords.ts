// The field rules for records from outside (a sync pull, an own-format file, a recovery backup): every
// declared field is brought to its type, so a record reads the same through each door. Nothing here throws.
import { finiteNumber, isPlainObject, type ShelfRule, type ShelfRuleGroup } from "./records";

export type RawRecord = Record<string, unknown>;

export const isRawRecord = (value: unknown): value is RawRecord => isPlainObject<RawRecord>(value);

/** Text as given; a finite number as its digits; anything else is no text. */
export function textOf(value: unknown): string | undefined {
  if (typeof value === "string") return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** A non-empty text, or nothing. */
export const nonEmptyTextOf = (value: unknown): string | undefined => {
  const text = textOf(value);
  return text !== undefined && text.trim() !== "" ? text : undefined;
};

/** A non-empty text id, or nothing (a number is not an id). */
export const idOf = (value: unknown): string | undefined => (typeof value === "string" && value !== "" ? value : undefined);

/** A boolean, also from the texts "true" and "false"; anything else is nothing. */
export function booleanOf(value: unknown): boolean | undefined {
  if (typeof value === "boolean") return value;
  if (value === "true") return true;
  if (value === "false") return false;
  return undefined;
}

/** The texts of a list (numbers as their digits); anything that is not a list has none. */
export const textListOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.map(textOf).filter((entry): entry is string => entry !== undefined) : [];

/** Shallow copies of the objects of a list; nothing when it is not a list. */
export const objectListOf = (value: unknown): RawRecord[] | undefined =>
  Array.isArray(value) ? value.filter(isRawRecord).map((entry) => ({ ...entry })) : undefined;

const objectOf = (value: unknown): RawRecord | undefined => (isRawRecord(value) ? { ...value } : undefined);

/** Sets or removes each present key, so the record holds only values of the declared type. */
function coerceFields(record: RawRecord, keys: readonly string[], coerce: (value: unknown) => unknown): void {
  for (const key of keys) {
    if (!Object.hasOwn(record, key)) continue;
    const value = coerce(record[key]);
    if (value === undefined) delete record[key];
    else record[key] = value;
  }
}

const bookTextKeys = [
  "title", "author", "status", "isbn", "series", "seriesVolume", "publisher", "language", "format", "condition",
  "genre", "description", "review", "notes", "coverUrl", "coverAssetId", "coverAssetToken", "coverSourceUrl",
  "metadataSource", "metadataWorkId", "metadataEditionId", "metadataMatchType", "dateAdded", "dateRead",
  "createdAt", "updatedAt",
] as const;
const bookNumberKeys = ["pages", "publicationYear", "rating"] as const;
const bookTextListKeys = ["additionalAuthors", "tags", "shelfIds", "readDates"] as const;
const bookObjectKeys = ["seriesMetadata", "seriesCompletionOverride", "sourceIds", "metadataSources"] as const;
const bookObjectListKeys = ["readingSessions", "loans", "metadataSourceRefs"] as const;

/**
 * A copy of a book from outside with every declared field of its type: a value that cannot be read as
 * its type is left out (a list becomes empty), members this version does not know stay as data, and
 * the device-only cover copy never comes in. The door decides the defaults of what is missing.
 */
export function outsideBookFields(raw: RawRecord): RawRecord {
  const { cachedCoverDataUrl: _deviceOnly, ...book } = raw;
  coerceFields(book, bookTextKeys, textOf);
  coerceFields(book, bookNumberKeys, finiteNumber);
  coerceFields(book, bookTextListKeys, textListOf);
  coerceFields(book, ["owned"], booleanOf);
  coerceFields(book, ["coverArchivePending"], (value) => (value === true ? true : undefined));
  coerceFields(book, bookObjectKeys, objectOf);
  coerceFields(book, bookObjectListKeys, objectListOf);
  coerceFields(book, ["duplicateIgnoreIds"], (value) => (Array.isArray(value) ? textListOf(value) : undefined));
  return book;
}

const typedRule = (rule: RawRecord): ShelfRule => ({
  ...rule,
  id: textOf(rule.id) ?? "",
  field: textOf(rule.field) ?? "",
  operator: textOf(rule.operator) ?? "",
  value: textOf(rule.value) ?? "",
});

/** The rules of a list, each an object with text fields; entries that are not objects are left out. */
export const typedRules = (value: unknown): ShelfRule[] | undefined => objectListOf(value)?.map(typedRule);

/** Rule groups as objects with a text id and match and a typed rule list. */
export const typedRuleGroups = (value: unknown): ShelfRuleGroup[] | undefined =>
  objectListOf(value)?.map((group) => ({
    ...group,
    id: textOf(group.id) ?? "",
    match: textOf(group.match) ?? "all",
    rules: typedRules(group.rules) ?? [],
  }));

/** A copy of a shelf from outside with `order`, `kind`, `match`, `ruleGroups` and legacy `rules` typed. */
export function outsideShelfFields(raw: RawRecord): RawRecord {
  const shelf: RawRecord = { ...raw };
  coerceFields(shelf, ["name", "kind", "match", "createdAt", "updatedAt"], textOf);
  coerceFields(shelf, ["order"], finiteNumber);
  coerceFields(shelf, ["ruleGroups"], typedRuleGroups);
  coerceFields(shelf, ["rules"], typedRules);
  return shelf;
}

/** A goal's target: a finite number of at least 1; anything else counts as 1. */
export const goalTargetOf = (value: unknown): number => Math.max(1, finiteNumber(value) ?? 1);

/** A copy of a goal from outside with its texts typed and its target a number of at least 1. */
export function outsideGoalFields(raw: RawRecord): RawRecord {
  const goal: RawRecord = { ...raw };
  coerceFields(goal, ["name", "metric", "startDate", "endDate", "createdAt", "updatedAt"], textOf);
  goal.target = goalTargetOf(raw.target);
  return goal;
}

