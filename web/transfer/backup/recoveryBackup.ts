// Recovery backups: whole-library snapshots kept on this device (at most five) or written to a file,
// the once-a-day automatic backup, and restoring a snapshot over the library.
import type { Book, Goal, Shelf } from "../../data/records/records";
import { bookDeletes, bookPuts, goalPuts, shelfPuts, type LibraryRepository, type LibraryWrite } from "../../data/store/libraryRepository";
import { applyWritesInBatches, type WriteProgress } from "../../data/store/batchedWrites";
import { afterNextFrame } from "../../data/store/afterNextFrame";
import { backupStore, localBackupsKey, maxRecoveryBackups, type StoredBackup } from "./storedBackups";
import { withoutCoverCache } from "../../data/records/withoutCoverCache";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { todayUtc } from "../../data/records/calendarDates";
import { offerDownload, type SaveFile } from "./download";
import { parseJsonText } from "../jsonText";
import {
  goalMetricOf,
  idOf,
  isRawRecord as isPlainObject,
  outsideBookFields,
  outsideGoalFields,
  outsideShelfFields,
  textOf,
  type RawRecord,
} from "../../data/records/outsideRecords";
import type { LibraryLists } from "../../data/records/libraryLists";

export const recoveryBackupFormat = "leafmark-backup";
export const lastAutomaticBackupDateKey = "lastAutomaticBackupDate:v1";
export { localBackupsKey, maxRecoveryBackups, type StoredBackup };
export const notRecoveryBackupMessage = "This file is not a Leafmark recovery backup.";

export type BackupReason = "automatic" | "before-import" | "before-import-undo" | "before-merge" | "before-bulk-delete" | "before-restore" | "manual";

export interface BackupPreferences {
  layout: string;
  visibleColumns: string[];
}

export interface RecoveryBackup {
  format: typeof recoveryBackupFormat;
  backupVersion: 1;
  appVersion?: string;
  createdAt?: string;
  reason?: string;
  books: Omit<Book, "cachedCoverDataUrl">[];
  shelves: Shelf[];
  goals: Goal[];
  preferences?: Partial<BackupPreferences>;
}

const reasonLabels: Readonly<Record<BackupReason, string>> = {
  automatic: "Daily safety backup",
  "before-import": "Before import",
  "before-import-undo": "Before import undo",
  "before-merge": "Before duplicate merge",
  "before-bulk-delete": "Before bulk delete",
  "before-restore": "Before restore",
  manual: "Manual backup",
};

/** The label of a reason; an unknown one reads like a manual backup. */
export function backupReasonLabel(reason: unknown): string {
  return typeof reason === "string" && Object.hasOwn(reasonLabels, reason) ? reasonLabels[reason as BackupReason] : reasonLabels.manual;
}

export function isRecoveryBackup(value: unknown): value is RecoveryBackup {
  return (
    isPlainObject(value) &&
    value.format === recoveryBackupFormat &&
    value.backupVersion === 1 &&
    Array.isArray(value.books) &&
    Array.isArray(value.shelves) &&
    Array.isArray(value.goals)
  );
}

/** Books per page when a backup reads the library in the background: a page is taken in within a few milliseconds. */
export const BACKUP_READ_PAGE_BOOKS = 500;

/**
 * Books per page when a flow the reader waits on reads the library, as many as the library state's
 * whole read: the store reads the next page while the page takes this one in, where one answer of
 * 50,000 books took about twice as long.
 */
export const FLOW_READ_PAGE_BOOKS = 2000;

/** Paged reads that met a write before the library is read in one go instead. */
const PAGED_READ_TRIES = 2;

const listsWith = async (repository: LibraryRepository, books: Promise<Book[]>): Promise<LibraryLists> => {
  const [read, shelves, goals] = await Promise.all([books, repository.listShelves(), repository.listGoals()]);
  return { books: read, shelves, goals };
};

/**
 * The library as one snapshot. Where the store can tell that no write ran meanwhile, its books come in
 * pages of `pageSize`; a paged read that met a write is thrown away, and after a few such the books
 * are read in one answer, as they are from a store that cannot tell.
 */
async function readSnapshot(repository: LibraryRepository, pageSize: number): Promise<LibraryLists> {
  for (let tries = 0; repository.writeMark && tries < PAGED_READ_TRIES; tries += 1) {
    const before = repository.writeMark();
    if (before === undefined) break;
    const lists = await listsWith(repository, repository.listBooksInPages(pageSize));
    if (repository.writeMark() === before) return lists;
  }
  return listsWith(repository, repository.listBooks());
}

/** The library as one snapshot, for a flow the reader waits on (a safety backup, a restore). */
export function readLibraryLists(repository: LibraryRepository): Promise<LibraryLists> {
  return readSnapshot(repository, FLOW_READ_PAGE_BOOKS);
}

/** The library as one snapshot, for work in the background: small pages, so no single answer or parse holds the window still. */
export function readLibraryListsInPages(repository: LibraryRepository): Promise<LibraryLists> {
  return readSnapshot(repository, BACKUP_READ_PAGE_BOOKS);
}

/**
 * The snapshot of the lists as read, taken now. The lists are the backup's own (just read), so a book
 * without a cover copy is taken as it is: copying every book held the page up at 50,000 books.
 */
export function buildRecoveryBackup(
  { books, shelves, goals }: LibraryLists,
  appVersion: string,
  reason: BackupReason,
  preferences: BackupPreferences,
  clock: Clock = systemClock,
): RecoveryBackup {
  return {
    format: recoveryBackupFormat,
    backupVersion: 1,
    appVersion,
    createdAt: nowIso(clock),
    reason,
    books: books.map((book) => (Object.hasOwn(book, "cachedCoverDataUrl") ? withoutCoverCache(book) : book)),
    shelves,
    goals,
    preferences: { layout: preferences.layout, visibleColumns: [...preferences.visibleColumns] },
  };
}

const storedBackups = (repository: LibraryRepository) => backupStore(repository, { isBackup: isRecoveryBackup });

/**
 * Stores the backup in front of the list, keeping the five newest. `pace` is awaited between its
 * pieces: a backup taken in the background gives the window its frames.
 */
export async function storeRecoveryBackup(repository: LibraryRepository, backup: RecoveryBackup, pace?: () => Promise<void>): Promise<RecoveryBackup> {
  await storedBackups(repository).add(backup, pace);
  return backup;
}

/** Takes a snapshot of the whole library and stores it in front of the list, keeping the five newest. */
export async function createRecoveryBackup(
  repository: LibraryRepository,
  appVersion: string,
  reason: BackupReason,
  preferences: BackupPreferences,
  clock: Clock = systemClock,
): Promise<RecoveryBackup> {
  const backup = buildRecoveryBackup(await readLibraryLists(repository), appVersion, reason, preferences, clock);
  return storeRecoveryBackup(repository, backup);
}

/** The stored backups, newest first, without their content; an unreadable list is empty. */
export function listRecoveryBackups(repository: LibraryRepository): Promise<StoredBackup[]> {
  return storedBackups(repository).list();
}

/** The whole content of a listed backup, for a restore or a download. */
export function readRecoveryBackup(repository: LibraryRepository, stored: StoredBackup): Promise<RecoveryBackup> {
  return storedBackups(repository).read(stored);
}

/** Removes every stored backup taken at that moment. */
export function deleteRecoveryBackup(repository: LibraryRepository, createdAt: string | undefined): Promise<void> {
  return storedBackups(repository).removeTakenAt(createdAt);
}

/** The backup in a file's text; text that is not JSON fails in words. */
export function parseRecoveryBackup(text: string): RecoveryBackup {
  const value = parseJsonText(text);
  if (!isRecoveryBackup(value)) throw new Error(notRecoveryBackupMessage);
  return value;
}

export const backupFileName = (backup: RecoveryBackup) => `leafmark-backup-${String(backup.createdAt ?? "").slice(0, 10)}.json`;

/** Offers the backup as a JSON file. */
export function downloadRecoveryBackup(backup: RecoveryBackup, saveFile: SaveFile = offerDownload): void {
  saveFile({ name: backupFileName(backup), text: JSON.stringify(backup, null, 2), type: "application/json" });
}

/** The entries with an id, the first of each id; the number left out is added to `skipped`. */
function withId(list: readonly unknown[], skipped: { count: number }): RawRecord[] {
  const seen = new Set<string>();
  const kept = list.filter((entry): entry is RawRecord => {
    const id = isPlainObject(entry) ? idOf(entry.id) : undefined;
    if (id === undefined || seen.has(id)) return false;
    seen.add(id);
    return true;
  });
  skipped.count += list.length - kept.length;
  return kept;
}

export const duplicateShelfNameMessage = (name: string) => `This backup holds more than one shelf named “${name}”.`;

/**
 * The backup's records as they will be stored, all checked before the restore changes anything:
 * entries without a text id and repeats of an id are left out and counted as skipped, every field is
 * typed by the rules for records from outside, and a backup the store could not take whole (two
 * shelves of one name) is refused.
 */
export function restorableRecords(backup: RecoveryBackup, restoredAt: string): { books: Book[]; shelves: Shelf[]; goals: Goal[]; skipped: number } {
  const skipped = { count: 0 };
  const books = withId(backup.books, skipped).map((raw) => {
    const book = outsideBookFields(raw);
    return {
      ...book,
      title: textOf(book.title)?.trim() || "Untitled",
      author: textOf(book.author)?.trim() || "Unknown author",
      createdAt: textOf(book.createdAt) || restoredAt,
      updatedAt: restoredAt,
    } as unknown as Book;
  });
  const shelves = withId(backup.shelves, skipped).map((raw) => {
    const shelf = outsideShelfFields(raw);
    return { ...shelf, name: textOf(shelf.name) ?? "", createdAt: textOf(shelf.createdAt) || restoredAt, updatedAt: restoredAt } as Shelf;
  });
  const goals = withId(backup.goals, skipped).map((raw) => {
    const goal = outsideGoalFields(raw);
    return {
      ...goal,
      name: textOf(goal.name) ?? "",
      metric: goalMetricOf(goal.metric),
      startDate: textOf(goal.startDate) ?? "",
      endDate: textOf(goal.endDate) ?? "",
      createdAt: textOf(goal.createdAt) || restoredAt,
      updatedAt: restoredAt,
    } as Goal;
  });
  const names = new Map<string, string>();
  for (const shelf of shelves) {
    const other = names.get(shelf.name);
    if (other !== undefined && other !== shelf.id) throw new Error(duplicateShelfNameMessage(shelf.name));
    names.set(shelf.name, shelf.id);
  }
  return { books, shelves, goals, skipped: skipped.count };
}

/**
 * Replaces the library by the backup: records the backup lacks are deleted with tombstones (so sync
 * carries the deletions), then the backup's records are put with a new `updatedAt` so sync pushes them.
 * Every record is checked first, so a backup that cannot be used changes nothing. `current` is the
 * library as just read (the safety backup taken before), so it is not read a second time.
 */
export async function restoreBackup(
  repository: LibraryRepository,
  backup: RecoveryBackup,
  clock: Clock = systemClock,
  onProgress?: WriteProgress,
  current?: LibraryLists,
): Promise<void> {
  const restoredAt = nowIso(clock);
  const restored = restorableRecords(backup, restoredAt);
  const { books, shelves, goals } = current ?? (await readLibraryLists(repository));
  const keep = (list: { id: string }[]) => new Set(list.map((record) => record.id));
  const [bookIds, shelfIds, goalIds] = [keep(restored.books), keep(restored.shelves), keep(restored.goals)];
  // A kept shelf that changes its name steps aside first: the browser store holds shelf names unique,
  // so a backup that swaps two names could otherwise never be put back. No tombstone: it returns below.
  const restoredNames = new Map(restored.shelves.map((shelf) => [shelf.id, shelf.name]));
  const renamed = shelves.filter((shelf) => shelfIds.has(shelf.id) && shelf.name !== restoredNames.get(shelf.id));
  await applyWritesInBatches(
    repository,
    [
      ...bookDeletes(books.filter((book) => !bookIds.has(book.id)).map((book) => book.id)),
      ...goals.filter((goal) => !goalIds.has(goal.id)).map((goal): LibraryWrite => ({ op: "deleteGoal", id: goal.id, tombstone: true })),
      ...shelves.filter((shelf) => !shelfIds.has(shelf.id)).map((shelf): LibraryWrite => ({ op: "deleteShelf", id: shelf.id, tombstone: true })),
      ...renamed.map((shelf): LibraryWrite => ({ op: "deleteShelf", id: shelf.id, tombstone: false })),
      ...shelfPuts(restored.shelves),
      ...goalPuts(restored.goals),
      ...bookPuts(restored.books),
    ],
    onProgress,
  );
}

const dailyRuns = new WeakMap<LibraryRepository, Promise<boolean>>();

/**
 * Takes at most one automatic backup per UTC day, and none of an empty library. Overlapping triggers
 * (a double-run effect, a book count that changes mid-run) share the run already under way.
 * `listsAsStored` gives the page's lists when they are exactly what the store would list now.
 */
export function runDailyBackup(
  repository: LibraryRepository,
  appVersion: string,
  preferences: BackupPreferences,
  clock: Clock = systemClock,
  listsAsStored?: () => LibraryLists | undefined,
): Promise<boolean> {
  const running = dailyRuns.get(repository);
  if (running) return running;
  const run = (async () => {
    const today = todayUtc(clock);
    if ((await repository.getMeta(lastAutomaticBackupDateKey)) === today) return false;
    // The page's lists, when they are the store's as it holds them now: the first start of the day backs
    // up the library just read instead of reading it (a second copy of every book) again. Else read in
    // small pages: it runs while the reader uses the window, which it must not hold still.
    const lists = listsAsStored?.() ?? (await readLibraryListsInPages(repository));
    if (lists.books.length === 0) return false;
    // One piece a frame: made back to back, the pieces of a large library held the window still.
    await storeRecoveryBackup(repository, buildRecoveryBackup(lists, appVersion, "automatic", preferences, clock), afterNextFrame);
    await repository.setMeta(lastAutomaticBackupDateKey, today);
    return true;
  })().finally(() => dailyRuns.delete(repository));
  dailyRuns.set(repository, run);
  return run;
}
