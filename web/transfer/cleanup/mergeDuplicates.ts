// Merging duplicate records into one and declaring records separate: the pure merge rule and the two
// write flows the root view runs with them.
import { completionDates, isMissing, plainTextOrder, readingSessionsOf, type Book, type Loan } from "../../data/records/records";
import { bookDeletes, type LibraryRepository } from "../../data/store/libraryRepository";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { bookFieldsWhere } from "../../data/records/bookFields";
import { combinedMaps, earliestText, mergeLoanLists, mergeSessionLists, setOrDrop, unitedSourceRefs, unitedTexts } from "../mergeRules";

/** Fields taken one by one from the first record that has a value for them. */
const firstSetFields = bookFieldsWhere("duplicateMerge", "firstSet");

/** Fields taken together from the first record with a cover. */
const coverFields = bookFieldsWhere("duplicateMerge", "cover");

const unitedListFields = bookFieldsWhere("duplicateMerge", "unitedList");

/** The loans of all books merged by loan id, in lending order; loans without a lending date last. */
export const mergeLoansOfBooks = (books: readonly Book[]): Loan[] | undefined =>
  mergeLoanLists(
    books.map((book) => book.loans),
    "when-newer",
  );

const hasCover = (record: Book) => !isMissing(record.coverAssetId) || !isMissing(record.coverUrl) || !isMissing(record.cachedCoverDataUrl);

/** One record from the keeper and the others (in that order); the keeper's id, title, author and status stay. */
export function mergeDuplicateBooks(keeper: Book, others: readonly Book[], now: string): Book {
  const records = [keeper, ...others];
  const merged: Book = { ...keeper };

  for (const field of firstSetFields) {
    setOrDrop(merged, field, records.find((record) => !isMissing(record[field]))?.[field]);
  }
  if (records.some((record) => record.owned === true)) merged.owned = true;

  const united = (field: (typeof unitedListFields)[number] | "duplicateIgnoreIds") =>
    unitedTexts(
      records.map((record) => record[field]),
      { trimmed: true },
    );
  for (const field of unitedListFields) merged[field] = united(field);
  const mergedIds = new Set(records.map((record) => record.id));
  const ignoreIds = united("duplicateIgnoreIds").filter((id) => !mergedIds.has(id));
  setOrDrop(merged, "duplicateIgnoreIds", ignoreIds.length > 0 ? ignoreIds : undefined);

  const coverRecord = records.find(hasCover);
  for (const field of coverFields) setOrDrop(merged, field, coverRecord?.[field]);

  setOrDrop(
    merged,
    "sourceIds",
    combinedMaps(
      records.map((record) => record.sourceIds),
      "last",
    ),
  );
  setOrDrop(
    merged,
    "metadataSources",
    combinedMaps(
      records.map((record) => record.metadataSources),
      "first",
    ),
  );
  const refs = unitedSourceRefs(records.map((record) => record.metadataSourceRefs));
  setOrDrop(merged, "metadataSourceRefs", refs.length > 0 ? refs : undefined);
  setOrDrop(merged, "loans", mergeLoansOfBooks(records));

  merged.readingSessions = mergeSessionLists(records.map(readingSessionsOf));
  merged.readDates = [...new Set(records.flatMap(completionDates))].sort(plainTextOrder);
  delete merged.dateRead;

  setOrDrop(merged, "dateAdded", earliestText(records.map((record) => record.dateAdded)) ?? keeper.dateAdded);
  merged.createdAt = earliestText(records.map((record) => record.createdAt)) ?? keeper.createdAt;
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
  /** Starts a sync pass without waiting for it (the root's, which starts none without a verified account and keeps its failure from the write). */
  startSync?(): void;
}

export const mergeFlowName = "duplicate merge";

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
  deps.onMerged?.(
    merged,
    removed.map((other) => other.id),
  );
  deps.startSync?.();
  return merged;
}

export interface MarkSeparateDependencies {
  /** The library state's bulk write. */
  bulkPutBooks(books: Book[]): Promise<void>;
  clock?: Clock;
  startSync?(): void;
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
  deps.startSync?.();
}
