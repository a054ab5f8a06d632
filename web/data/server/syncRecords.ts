// The door for records a sync pull brings in: each change and record is checked and coerced to the
// declared field types by the shared rules, and one that cannot be stored is reported instead of stopping the batch.
import type { SyncChange } from "./apiEndpoints";
import type { Book, Goal, Shelf } from "../records/records";
import {
  goalMetricOf,
  idOf,
  isRawRecord,
  nonEmptyTextOf,
  outsideBookFields,
  outsideGoalFields,
  outsideShelfFields,
  textListOf,
  textOf,
  type RawRecord as Fields,
} from "../records/outsideRecords";

export const isPlainObject = isRawRecord;

const isText = (value: unknown): value is string => typeof value === "string";
const nonEmptyText = nonEmptyTextOf;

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
  const id = idOf(value.id);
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
  const book: Fields = {
    ...outsideBookFields(source),
    id: change.id,
    title,
    author,
    additionalAuthors: textListOf(source.additionalAuthors),
    tags: textListOf(source.tags),
    shelfIds: textListOf(source.shelfIds),
    readDates: textListOf(source.readDates),
    ...stamps(source, change.clientUpdatedAt),
  };
  return { record: book as Book };
}

export function checkPulledShelf(change: PulledChange): Checked<Shelf> {
  const source = change.record ?? {};
  const name = nonEmptyText(source.name);
  if (!name) return { warning: `Skipped a synchronized shelf without a name (${change.id}).` };
  const shelf: Fields = { ...outsideShelfFields(source), id: change.id, name, ...stamps(source, change.clientUpdatedAt) };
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
    ...outsideGoalFields(source),
    id: change.id,
    name: textOf(source.name) ?? "",
    metric: goalMetricOf(metric),
    startDate,
    endDate,
    ...stamps(source, change.clientUpdatedAt),
  };
  return { record: goal as Goal };
}
