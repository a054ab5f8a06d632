// Merging duplicate records into one and declaring records separate: the pure merge rule and the two
// write flows the root view runs with them.
import {
  completionDates,
  isMissing,
  readingSessionsOf,
  type Book,
  type Loan,
  type MetadataSourceRef,
  type ReadingSession,
} from "../../data/records/records";
import { bookDeletes, type LibraryRepository } from "../../data/store/libraryRepository";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { isPlainObject as isRecord } from "../../data/records/records";

/** Fields taken one by one from the first record that has a value for them. */
const firstSetFields = [
  "isbn",
  "series",
  "seriesVolume",
  "publicationYear",
  "publisher",
  "language",
  "pages",
  "format",
  "condition",
  "rating",
  "genre",
  "description",
  "review",
  "notes",
  "metadataSource",
  "metadataWorkId",
  "metadataEditionId",
  "metadataMatchType",
  "seriesMetadata",
  "seriesCompletionOverride",
] as const;

const coverFields = ["coverUrl", "coverAssetId", "coverAssetToken", "coverSourceUrl", "coverArchivePending", "cachedCoverDataUrl"] as const;

const text = (value: unknown) => (typeof value === "string" ? value : "");
const textOrder = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

/** The union of the lists: entries trimmed, empty ones dropped, each once, in first-seen order. */
function unionOfLists(lists: unknown[]): string[] {
  const seen = new Set<string>();
  for (const list of lists) {
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      const trimmed = typeof entry === "string" ? entry.trim() : "";
      if (trimmed) seen.add(trimmed);
    }
  }
  return [...seen];
}

/** Keyed entries where a later one replaces the kept one only when its `updatedAt` is greater. */
function newestByKey<T extends { updatedAt?: unknown }>(entries: Iterable<[string, T]>): T[] {
  const kept = new Map<string, T>();
  for (const [key, entry] of entries) {
    const held = kept.get(key);
    if (held === undefined || text(entry.updatedAt) > text(held.updatedAt)) kept.set(key, entry);
  }
  return [...kept.values()];
}

/** The loans of all books merged by loan id, in lending order; loans without a lending date last. */
export function mergeLoansOfBooks(books: readonly Book[]): Loan[] | undefined {
  function* keyed(): Generator<[string, Loan]> {
    let unnamed = 0;
    for (const book of books) {
      if (!Array.isArray(book.loans)) continue;
      for (const loan of book.loans) {
        if (!isRecord(loan)) continue;
        // A loan without an id cannot be matched with another, but it is still kept.
        const key = typeof loan.id === "string" && loan.id !== "" ? `id:${loan.id}` : `unnamed:${(unnamed += 1)}`;
        yield [key, { ...loan }];
      }
    }
  }
  const loans = newestByKey(keyed());
  if (loans.length === 0) return undefined;
  return loans.sort((a, b) => {
    const aDate = text(a.loanedAt);
    const bDate = text(b.loanedAt);
    if (!aDate || !bDate) return aDate ? -1 : bDate ? 1 : 0;
    return textOrder(aDate, bDate);
  });
}

/** Legacy sessions made from completion dates carry positional ids, so they match by their dates instead. */
function sessionKey(session: ReadingSession): string {
  if (typeof session.id === "string" && !session.id.startsWith("legacy-")) return `id:${session.id}`;
  const pages = typeof session.progressPages === "number" ? String(session.progressPages) : "";
  return `legacy:${[text(session.startedAt), text(session.finishedAt), pages].join("|")}`;
}

function mergeSessions(records: readonly Book[]): ReadingSession[] {
  const sessions = newestByKey(records.flatMap((record) => readingSessionsOf(record).map((session): [string, ReadingSession] => [sessionKey(session), session])));
  const order = (session: ReadingSession) => text(session.finishedAt) || text(session.startedAt) || "9999";
  return sessions.sort((a, b) => textOrder(order(a), order(b)));
}

function mergedSourceRefs(records: readonly Book[]): MetadataSourceRef[] {
  const refs = new Map<string, MetadataSourceRef>();
  for (const record of records) {
    if (!Array.isArray(record.metadataSourceRefs)) continue;
    for (const ref of record.metadataSourceRefs) {
      if (!isRecord(ref)) continue;
      refs.set(JSON.stringify([text(ref.provider), text(ref.workId), text(ref.editionId)]), { ...ref });
    }
  }
  return [...refs.values()];
}

/** The maps combined into a new object; `later` decides whether a later record's value wins. */
function combinedMaps(maps: unknown[], laterWins: boolean): Record<string, string> | undefined {
  const combined = new Map<string, string>();
  for (const map of maps) {
    if (!isRecord(map)) continue;
    for (const [key, value] of Object.entries(map)) {
      if (isMissing(value) || typeof value === "object") continue;
      if (laterWins || !combined.has(key)) combined.set(key, String(value));
    }
  }
  // fromEntries defines own data properties, so a key such as "__proto__" stays a key.
  return combined.size > 0 ? Object.fromEntries(combined) : undefined;
}

function earliestText(records: readonly Book[], field: "dateAdded" | "createdAt"): string | undefined {
  const values = records.map((record) => text(record[field])).filter((value) => value !== "");
  return values.length > 0 ? values.reduce((a, b) => (b < a ? b : a)) : undefined;
}

function setOrDelete(book: Book, field: string, value: unknown): void {
  if (value === undefined) delete book[field];
  else book[field] = value;
}

const hasCover = (record: Book) => !isMissing(record.coverAssetId) || !isMissing(record.coverUrl) || !isMissing(record.cachedCoverDataUrl);

/** One record from the keeper and the others (in that order); the keeper's id, title, author and status stay. */
export function mergeDuplicateBooks(keeper: Book, others: readonly Book[], now: string): Book {
  const records = [keeper, ...others];
  const merged: Book = { ...keeper };

  for (const field of firstSetFields) {
    setOrDelete(merged, field, records.find((record) => !isMissing(record[field]))?.[field]);
  }
  if (records.some((record) => record.owned === true)) merged.owned = true;

  merged.additionalAuthors = unionOfLists(records.map((record) => record.additionalAuthors));
  merged.shelfIds = unionOfLists(records.map((record) => record.shelfIds));
  merged.tags = unionOfLists(records.map((record) => record.tags));
  const mergedIds = new Set(records.map((record) => record.id));
  const ignoreIds = unionOfLists(records.map((record) => record.duplicateIgnoreIds)).filter((id) => !mergedIds.has(id));
  setOrDelete(merged, "duplicateIgnoreIds", ignoreIds.length > 0 ? ignoreIds : undefined);

  const coverRecord = records.find(hasCover);
  for (const field of coverFields) setOrDelete(merged, field, coverRecord?.[field]);

  setOrDelete(merged, "sourceIds", combinedMaps(records.map((record) => record.sourceIds), true));
  setOrDelete(merged, "metadataSources", combinedMaps(records.map((record) => record.metadataSources), false));
  const refs = mergedSourceRefs(records);
  setOrDelete(merged, "metadataSourceRefs", refs.length > 0 ? refs : undefined);
  setOrDelete(merged, "loans", mergeLoansOfBooks(records));

  merged.readingSessions = mergeSessions(records);
  merged.readDates = [...new Set(records.flatMap(completionDates))].sort(textOrder);
  delete merged.dateRead;

  setOrDelete(merged, "dateAdded", earliestText(records, "dateAdded") ?? keeper.dateAdded);
  merged.createdAt = earliestText(records, "createdAt") ?? keeper.createdAt;
  merged.updatedAt = now;
  return merged;
}

export interface MergeDuplicatesDependencies {
  /** The open repository; nothing happens without one. */
  repository?: LibraryRepository;
  /** The root view's safety backup (it skips an empty library); a failure stops the merge. */
  takeSafetyBackup(reason: string): Promise<unknown>;
  /** Reloads the library state from the repository. */
  refresh(): Promise<void>;
  clock?: Clock;
  /** Lets the detail dialog move from a deleted record to the merged one. */
  onMerged?(merged: Book, removedIds: string[]): void;
  /** Starts a sync pass when the account is verified; not awaited, its failure ignored. */
  startSync?(): unknown;
}

export const mergeFlowName = "duplicate merge";

function startSyncQuietly(startSync: (() => unknown) | undefined): void {
  if (!startSync) return;
  try {
    Promise.resolve(startSync()).catch(() => undefined);
  } catch {
    // A sync that cannot start is reported by the account view, not by the write that triggered it.
  }
}

/**
 * Merges the others into the keeper: safety backup first, then the merged record, then the others
 * deleted with tombstones, then a reload. Returns the merged record, or nothing when there was nothing to do.
 */
export async function handleMergeDuplicates(keeper: Book, others: readonly Book[], deps: MergeDuplicatesDependencies): Promise<Book | undefined> {
  const { repository } = deps;
  // The keeper itself among the others would be deleted right after it was written.
  const removed = others.filter((other, index) => other.id !== keeper.id && others.findIndex((o) => o.id === other.id) === index);
  if (!repository || removed.length === 0) return undefined;

  const merged = await runDestructiveFlow(mergeFlowName, async () => {
    await deps.takeSafetyBackup("before-merge");
    // The records are read again after the backup, so a sync that landed meanwhile is merged, not overwritten.
    const current = await repository.getBook(keeper.id);
    if (!current) throw new Error(`“${keeper.title}” is no longer in your library.`);
    const currentOthers: Book[] = [];
    for (const other of removed) {
      const stored = await repository.getBook(other.id);
      if (stored) currentOthers.push(stored);
    }
    const result = mergeDuplicateBooks(current, currentOthers, nowIso(deps.clock ?? systemClock));
    await repository.applyWrites([{ op: "putBook", book: result }, ...bookDeletes(currentOthers.map((other) => other.id))]);
    await deps.refresh();
    return result;
  });
  deps.onMerged?.(merged, removed.map((other) => other.id));
  startSyncQuietly(deps.startSync);
  return merged;
}

export interface MarkSeparateDependencies {
  /** The library state's bulk write. */
  bulkPutBooks(books: Book[]): Promise<void>;
  clock?: Clock;
  startSync?(): unknown;
}

/** Every book of the list declared not to duplicate any other of the list, all stamped with one time. */
export function withSeparateIds(books: readonly Book[], now: string): Book[] {
  return books.map((book) => {
    const ids = Array.isArray(book.duplicateIgnoreIds) ? book.duplicateIgnoreIds.filter((id) => typeof id === "string") : [];
    const others = books.map((other) => other.id).filter((id) => id !== book.id);
    return { ...book, duplicateIgnoreIds: [...new Set([...ids, ...others])], updatedAt: now };
  });
}

/** Declares the books separate for good (no confirmation); nothing for fewer than two. */
export async function markDuplicatesSeparate(books: readonly Book[], deps: MarkSeparateDependencies): Promise<void> {
  if (books.length < 2) return;
  await deps.bulkPutBooks(withSeparateIds(books, nowIso(deps.clock ?? systemClock)));
  startSyncQuietly(deps.startSync);
}
