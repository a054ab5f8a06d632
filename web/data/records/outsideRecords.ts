// The field rules for records from outside (a sync pull, an own-format file, a recovery backup): every
// declared field, nested records' included, is brought to its type, so a record reads the same through
// each door. Nothing here throws.
import {
  finiteNumber,
  isGoalMetric,
  isPlainObject,
  isReadingStatus,
  type GoalMetric,
  type ReadingStatus,
  type ShelfRule,
  type ShelfRuleGroup,
} from "./records";
import {
  bookFields,
  loanFields,
  seriesBookFields,
  seriesMetadataFields,
  seriesOverrideFields,
  sessionFields,
  sourceRefFields,
  type FieldKind,
} from "./bookFields";
import { newestPerKey, type Replaces } from "./newestPerKey";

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

/** A text id that is not blank, or nothing (a number is not an id). Every door reads ids by this one rule. */
export const idOf = (value: unknown): string | undefined => (typeof value === "string" && value.trim() !== "" ? value : undefined);

/** A boolean, also from the texts "true" and "false"; anything else is nothing. */
export function booleanOf(value: unknown): boolean | undefined {
  if (typeof value === "boolean") return value;
  if (value === "true") return true;
  if (value === "false") return false;
  return undefined;
}

/** The texts of a list (numbers as their digits); anything that is not a list has none. */
export const textListOf = (value: unknown): string[] => (Array.isArray(value) ? value.map(textOf).filter((entry): entry is string => entry !== undefined) : []);

/** Shallow copies of the objects of a list; nothing when it is not a list. */
export const objectListOf = (value: unknown): RawRecord[] | undefined =>
  Array.isArray(value) ? value.filter(isRawRecord).map((entry) => ({ ...entry })) : undefined;

/** Sets or removes each present key, so the record holds only values of the declared type. */
function coerceFields(record: RawRecord, keys: readonly string[], coerce: (value: unknown) => unknown): void {
  for (const key of keys) {
    if (!Object.hasOwn(record, key)) continue;
    const value = coerce(record[key]);
    if (value === undefined) delete record[key];
    else record[key] = value;
  }
}

const coercions: Record<FieldKind, (value: unknown) => unknown> = {
  id: idOf,
  text: textOf,
  status: statusOf,
  number: finiteNumber,
  boolean: booleanOf,
  onlyTrue: (value) => (value === true ? true : undefined),
  textList: textListOf,
  optionalTextList: (value) => (Array.isArray(value) ? textListOf(value) : undefined),
  textMap: textMapOf,
  deviceOnly: () => undefined,
  sessions: (value) => typedList(value, sessionFields, "when-newer"),
  loans: (value) => typedList(value, loanFields, "when-newer"),
  sourceRefs: (value) => objectListOf(value)?.map((ref) => typedFields(ref, sourceRefFields)),
  seriesMetadata: (value) => (isRawRecord(value) ? typedFields({ ...value }, seriesMetadataFields) : undefined),
  seriesOverride: (value) => (isRawRecord(value) ? typedFields({ ...value }, seriesOverrideFields) : undefined),
  seriesBooks: seriesBooksOf,
};

const fieldKindMaps = new WeakMap<Readonly<Record<string, FieldKind>>, ReadonlyMap<string, FieldKind>>();

/** A table's fields as a map, made once per table: only the table's own keys name fields. */
function fieldKindMap(fields: Readonly<Record<string, FieldKind>>): ReadonlyMap<string, FieldKind> {
  let map = fieldKindMaps.get(fields);
  if (!map) {
    map = new Map(Object.entries(fields));
    fieldKindMaps.set(fields, map);
  }
  return map;
}

/**
 * The record (changed in place) with each field its table names brought to its kind or removed. The
 * record's own keys are walked, not the table's: a book holds far fewer fields than the table names,
 * and a restore types every book of the library.
 */
function typedFields(record: RawRecord, fields: Readonly<Record<string, FieldKind>>): RawRecord {
  const kinds = fieldKindMap(fields);
  for (const key of Object.keys(record)) {
    const kind = kinds.get(key);
    if (kind === undefined) continue;
    const value = coercions[kind](record[key]);
    if (value === undefined) delete record[key];
    else record[key] = value;
  }
  return record;
}

/**
 * The objects of a list typed by their table, one per id: a later entry of an id takes the kept one's
 * place only when it is newer, as the merges decide; entries without an id all stay.
 */
function typedList(value: unknown, fields: Readonly<Record<string, FieldKind>>, replaces: Replaces): RawRecord[] | undefined {
  const entries = objectListOf(value)?.map((entry) => typedFields(entry, fields));
  return entries && newestPerKey(entries, (entry) => entry.id as string | undefined, replaces);
}

/** The rows of a series list typed, each with a provider id of its own: a row without one, or with one taken, is left out. */
function seriesBooksOf(value: unknown): RawRecord[] | undefined {
  const seen = new Set<string>();
  return objectListOf(value)?.filter((row) => {
    typedFields(row, seriesBookFields);
    const id = idOf(row.providerId);
    if (id === undefined || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
}

/** A map of texts (numbers as their digits); entries of other values are left out. */
function textMapOf(value: unknown): RawRecord | undefined {
  if (!isRawRecord(value)) return undefined;
  const entries = Object.entries(value).flatMap(([key, entry]) => {
    const text = textOf(entry);
    return text === undefined ? [] : [[key, text] as const];
  });
  // fromEntries defines own data properties, so a key such as "__proto__" stays a key.
  return Object.fromEntries(entries);
}

/** A status of the vocabulary; any other value is a book not started. */
export function statusOf(value: unknown): ReadingStatus {
  return typeof value === "string" && isReadingStatus(value) ? value : "not_started";
}

/** A metric of the vocabulary; any other value counts books. */
export function goalMetricOf(value: unknown): GoalMetric {
  return typeof value === "string" && isGoalMetric(value) ? value : "books";
}

const bookFieldKinds = Object.fromEntries(Object.entries(bookFields).map(([field, { kind }]) => [field, kind]));

/**
 * A copy of a book from outside with every field of the table of its type, nested records included:
 * a value that cannot be read as its type is left out (a list becomes empty), members this version
 * does not know stay as data, the device-only cover copy never comes in, and the status is one of the
 * vocabulary. The door decides the defaults of what is missing.
 */
export function outsideBookFields(raw: RawRecord): RawRecord {
  const book = typedFields({ ...raw }, bookFieldKinds);
  book.status = statusOf(raw.status);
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
  coerceFields(goal, ["name", "startDate", "endDate", "createdAt", "updatedAt"], textOf);
  coerceFields(goal, ["metric"], (value) => (textOf(value) === undefined ? undefined : goalMetricOf(value)));
  goal.target = goalTargetOf(raw.target);
  return goal;
}
