// The door for records a sync pull brings in: each change and record is checked and coerced to the
// declared field types, and one that cannot be stored is reported instead of stopping the batch.
import type { SyncChange } from "./apiEndpoints";
import type { Book, Goal, Shelf } from "../records/records";
import { isPlainObject as isJsonObject } from "../records/records";

type Fields = Record<string, unknown>;

export const isPlainObject = (value: unknown): value is Fields => isJsonObject<Fields>(value);

const isText = (value: unknown): value is string => typeof value === "string";
const nonEmptyText = (value: unknown): string | undefined =>
  isText(value) && value.trim() !== "" ? value : undefined;

/** A pulled change as the pass applies it; `entityType` is "book" unless the server said "shelf" or "goal". */
export interface PulledChange {
  id: string;
  entityType: SyncChange["entityType"];
  deleted: boolean;
  record?: Fields;
  clientUpdatedAt?: string;
}

export function readPulledChange(value: unknown): PulledChange | undefined {
  if (!isPlainObject(value)) return undefined;
  const id = nonEmptyText(value.id);
  if (!id) return undefined;
  const entityType = value.entityType === "shelf" || value.entityType === "goal" ? value.entityType : "book";
  const record = value[entityType];
  return {
    id,
    entityType,
    deleted: value.deleted === true,
    record: isPlainObject(record) ? record : undefined,
    clientUpdatedAt: isText(value.clientUpdatedAt) ? value.clientUpdatedAt : undefined,
  };
}

/** Text stays, a number becomes its text; anything else is dropped. */
function coerceText(value: unknown): string | undefined {
  if (isText(value)) return value;
  if (typeof value === "number" && Number.isFinite(value)) return String(value);
  return undefined;
}

/** A finite number, also from a numeric text; anything else is dropped. */
function coerceNumber(value: unknown): number | undefined {
  const number = typeof value === "number" ? value : isText(value) && value.trim() !== "" ? Number(value) : NaN;
  return Number.isFinite(number) ? number : undefined;
}

function coerceBoolean(value: unknown): boolean | undefined {
  if (typeof value === "boolean") return value;
  if (value === "true") return true;
  if (value === "false") return false;
  return undefined;
}

const textList = (value: unknown): string[] => (Array.isArray(value) ? value.filter(isText) : []);
const objectList = (value: unknown): Fields[] | undefined =>
  Array.isArray(value) ? value.filter(isPlainObject).map((entry) => ({ ...entry })) : undefined;

/** Sets or removes each key so the copy holds only values of the declared type. */
function coerceFields(record: Fields, keys: readonly string[], coerce: (value: unknown) => unknown): void {
  for (const key of keys) {
    if (!Object.hasOwn(record, key)) continue;
    const value = coerce(record[key]);
    if (value === undefined) delete record[key];
    else record[key] = value;
  }
}

const bookTextKeys = [
  "isbn", "series", "seriesVolume", "publisher", "language", "format", "condition", "genre", "description",
  "review", "notes", "coverUrl", "coverAssetId", "coverAssetToken", "coverSourceUrl", "metadataSource",
  "metadataWorkId", "metadataEditionId", "metadataMatchType", "dateAdded", "dateRead",
] as const;
const bookNumberKeys = ["pages", "publicationYear", "rating"] as const;
const bookObjectKeys = ["seriesMetadata", "seriesCompletionOverride", "sourceIds", "metadataSources"] as const;
const bookObjectListKeys = ["readingSessions", "loans", "metadataSourceRefs"] as const;

/** Both stamps as text: a record without its own falls back to the change's time. */
function stamps(record: Fields, changeTime: string | undefined): { createdAt: string; updatedAt: string } {
  const updatedAt = nonEmptyText(record.updatedAt) ?? changeTime ?? "";
  return { updatedAt, createdAt: nonEmptyText(record.createdAt) ?? updatedAt };
}

export type Checked<T> = { record: T } | { warning: string };

/** The pulled book in the stored shape, or why it was skipped. The device-only cover copy never comes in. */
export function checkPulledBook(change: PulledChange): Checked<Book> {
  const source = change.record ?? {};
  const title = nonEmptyText(source.title);
  const author = nonEmptyText(source.author);
  if (!title || !author) return { warning: `Skipped a synchronized book without a title or author (${change.id}).` };
  const { cachedCoverDataUrl: _deviceOnly, ...rest } = source;
  const book: Fields = {
    ...rest,
    id: change.id,
    title,
    author,
    status: nonEmptyText(source.status) ?? "not_started",
    additionalAuthors: textList(source.additionalAuthors),
    tags: textList(source.tags),
    shelfIds: textList(source.shelfIds),
    readDates: textList(source.readDates),
    ...stamps(source, change.clientUpdatedAt),
  };
  coerceFields(book, bookTextKeys, coerceText);
  coerceFields(book, bookNumberKeys, coerceNumber);
  coerceFields(book, ["owned"], coerceBoolean);
  coerceFields(book, ["coverArchivePending"], (value) => (value === true ? true : undefined));
  coerceFields(book, bookObjectKeys, (value) => (isPlainObject(value) ? { ...value } : undefined));
  coerceFields(book, bookObjectListKeys, objectList);
  coerceFields(book, ["duplicateIgnoreIds"], (value) => (Array.isArray(value) ? textList(value) : undefined));
  return { record: book as Book };
}

function checkRuleGroups(value: unknown): Fields[] | undefined {
  const groups = objectList(value);
  return groups?.map((group) => ({
    ...group,
    id: coerceText(group.id) ?? "",
    match: coerceText(group.match) ?? "all",
    rules: (objectList(group.rules) ?? []).map((rule) => ({
      ...rule,
      id: coerceText(rule.id) ?? "",
      field: coerceText(rule.field) ?? "",
      operator: coerceText(rule.operator) ?? "",
      value: coerceText(rule.value) ?? "",
    })),
  }));
}

export function checkPulledShelf(change: PulledChange): Checked<Shelf> {
  const source = change.record ?? {};
  const name = nonEmptyText(source.name);
  if (!name) return { warning: `Skipped a synchronized shelf without a name (${change.id}).` };
  const shelf: Fields = { ...source, id: change.id, name, ...stamps(source, change.clientUpdatedAt) };
  coerceFields(shelf, ["order"], coerceNumber);
  coerceFields(shelf, ["kind", "match"], coerceText);
  coerceFields(shelf, ["ruleGroups"], checkRuleGroups);
  coerceFields(shelf, ["rules"], objectList);
  return { record: shelf as Shelf };
}

export function checkPulledGoal(change: PulledChange): Checked<Goal> {
  const source = change.record ?? {};
  const metric = nonEmptyText(source.metric);
  const startDate = nonEmptyText(source.startDate);
  const endDate = nonEmptyText(source.endDate);
  if (!metric || !startDate || !endDate) {
    return { warning: `Skipped a synchronized goal without a metric or dates (${change.id}).` };
  }
  const goal: Fields = {
    ...source,
    id: change.id,
    name: coerceText(source.name) ?? "",
    metric,
    startDate,
    endDate,
    target: coerceNumber(source.target) ?? 1,
    ...stamps(source, change.clientUpdatedAt),
  };
  return { record: goal as Goal };
}
