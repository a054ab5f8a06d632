// Recovery backups: whole-library snapshots kept on this device (at most five) or written to a file,
// the once-a-day automatic backup, and restoring a snapshot over the library.
import type { Book, Goal, Shelf } from "../../data/records/records";
import { bookDeletes, bookPuts, goalPuts, shelfPuts, type LibraryRepository, type LibraryWrite } from "../../data/store/libraryRepository";
import { readBookkeepingList, updateBookkeepingList } from "../../data/store/bookkeepingQueue";
import { withoutCoverCache } from "../../data/records/withoutCoverCache";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { todayUtc } from "../../data/records/calendarDates";
import { offerDownload, type SaveFile } from "./download";
import { coerceBookFields, idOf, isPlainObject, textOf, type RawRecord } from "./libraryExportRecords";

export const recoveryBackupFormat = "leafmark-backup";
export const localBackupsKey = "localBackups:v1";
export const lastAutomaticBackupDateKey = "lastAutomaticBackupDate:v1";
export const maxRecoveryBackups = 5;
export const notRecoveryBackupMessage = "This file is not a Leafmark recovery backup.";

export type BackupReason =
  | "automatic"
  | "before-import"
  | "before-import-undo"
  | "before-merge"
  | "before-bulk-delete"
  | "before-restore"
  | "manual";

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

/** Takes a snapshot of the whole library and stores it in front of the list, keeping the five newest. */
export async function createRecoveryBackup(
  repository: LibraryRepository,
  appVersion: string,
  reason: BackupReason,
  preferences: BackupPreferences,
  clock: Clock = systemClock,
): Promise<RecoveryBackup> {
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  const backup: RecoveryBackup = {
    format: recoveryBackupFormat,
    backupVersion: 1,
    appVersion,
    createdAt: nowIso(clock),
    reason,
    books: books.map((book) => withoutCoverCache(book)),
    shelves,
    goals,
    preferences: { layout: preferences.layout, visibleColumns: [...preferences.visibleColumns] },
  };
  return updateBookkeepingList<unknown, RecoveryBackup>(repository, localBackupsKey, (stored) => ({
    list: [backup, ...stored.filter(isRecoveryBackup)].slice(0, maxRecoveryBackups),
    result: backup,
  }));
}

/** The valid stored backups, newest first; an unreadable list is empty. */
export async function listRecoveryBackups(repository: LibraryRepository): Promise<RecoveryBackup[]> {
  return (await readBookkeepingList<unknown>(repository, localBackupsKey)).filter(isRecoveryBackup);
}

/** Removes every stored backup taken at that moment. */
export function deleteRecoveryBackup(repository: LibraryRepository, createdAt: string | undefined): Promise<void> {
  return updateBookkeepingList<unknown>(repository, localBackupsKey, (stored) => ({
    list: stored.filter(isRecoveryBackup).filter((backup) => backup.createdAt !== createdAt),
    result: undefined,
  }));
}

/** The backup in a file's text; text that is not JSON fails with the parser's own message. */
export function parseRecoveryBackup(text: string): RecoveryBackup {
  const value: unknown = JSON.parse(text);
  if (!isRecoveryBackup(value)) throw new Error(notRecoveryBackupMessage);
  return value;
}

export const backupFileName = (backup: RecoveryBackup) => `leafmark-backup-${String(backup.createdAt ?? "").slice(0, 10)}.json`;

/** Offers the backup as a JSON file. */
export function downloadRecoveryBackup(backup: RecoveryBackup, saveFile: SaveFile = offerDownload): void {
  saveFile({ name: backupFileName(backup), text: JSON.stringify(backup, null, 2), type: "application/json" });
}

const withId = (list: readonly unknown[]) =>
  list.filter((entry): entry is RawRecord => isPlainObject(entry) && idOf(entry.id) !== undefined);

/** The backup's records as they can be stored: entries without a text id are left out, fields are typed. */
function restorableRecords(backup: RecoveryBackup, restoredAt: string) {
  const books = withId(backup.books).map((raw) => {
    const book = withoutCoverCache(coerceBookFields(raw));
    book.title = textOf(book.title)?.trim() || "Untitled";
    book.author = textOf(book.author)?.trim() || "Unknown author";
    book.status = textOf(book.status) || "not_started";
    book.createdAt = textOf(book.createdAt) || restoredAt;
    return { ...book, updatedAt: restoredAt } as unknown as Book;
  });
  const shelves = withId(backup.shelves).map(
    (raw) => ({ ...raw, name: textOf(raw.name) ?? "", createdAt: textOf(raw.createdAt) || restoredAt, updatedAt: restoredAt }) as Shelf,
  );
  const goals = withId(backup.goals).map(
    (raw) =>
      ({
        ...raw,
        name: textOf(raw.name) ?? "",
        metric: textOf(raw.metric) ?? "books",
        startDate: textOf(raw.startDate) ?? "",
        endDate: textOf(raw.endDate) ?? "",
        createdAt: textOf(raw.createdAt) || restoredAt,
        updatedAt: restoredAt,
      }) as Goal,
  );
  return { books, shelves, goals };
}

/**
 * Replaces the library by the backup: records the backup lacks are deleted with tombstones (so sync
 * carries the deletions), then the backup's records are put with a new `updatedAt` so sync pushes them.
 */
export async function restoreBackup(repository: LibraryRepository, backup: RecoveryBackup, clock: Clock = systemClock): Promise<void> {
  const restoredAt = nowIso(clock);
  const restored = restorableRecords(backup, restoredAt);
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  const keep = (list: { id: string }[]) => new Set(list.map((record) => record.id));
  const [bookIds, shelfIds, goalIds] = [keep(restored.books), keep(restored.shelves), keep(restored.goals)];
  // A kept shelf that changes its name steps aside first: the browser store holds shelf names unique,
  // so a backup that swaps two names could otherwise never be put back. No tombstone: it returns below.
  const restoredNames = new Map(restored.shelves.map((shelf) => [shelf.id, shelf.name]));
  const renamed = shelves.filter((shelf) => shelfIds.has(shelf.id) && shelf.name !== restoredNames.get(shelf.id));
  await repository.applyWrites([
    ...bookDeletes(books.filter((book) => !bookIds.has(book.id)).map((book) => book.id)),
    ...goals.filter((goal) => !goalIds.has(goal.id)).map((goal): LibraryWrite => ({ op: "deleteGoal", id: goal.id, tombstone: true })),
    ...shelves.filter((shelf) => !shelfIds.has(shelf.id)).map((shelf): LibraryWrite => ({ op: "deleteShelf", id: shelf.id, tombstone: true })),
    ...renamed.map((shelf): LibraryWrite => ({ op: "deleteShelf", id: shelf.id, tombstone: false })),
    ...shelfPuts(restored.shelves),
    ...goalPuts(restored.goals),
    ...bookPuts(restored.books),
  ]);
}

const dailyRuns = new WeakMap<LibraryRepository, Promise<boolean>>();

/**
 * Takes at most one automatic backup per UTC day, and none of an empty library. Overlapping triggers
 * (a double-run effect, a book count that changes mid-run) share the run already under way.
 */
export function runDailyBackup(
  repository: LibraryRepository,
  appVersion: string,
  preferences: BackupPreferences,
  clock: Clock = systemClock,
): Promise<boolean> {
  const running = dailyRuns.get(repository);
  if (running) return running;
  const run = (async () => {
    const today = todayUtc(clock);
    if ((await repository.getMeta(lastAutomaticBackupDateKey)) === today) return false;
    if ((await repository.listBooks()).length === 0) return false;
    await createRecoveryBackup(repository, appVersion, "automatic", preferences, clock);
    await repository.setMeta(lastAutomaticBackupDateKey, today);
    return true;
  })().finally(() => dailyRuns.delete(repository));
  dailyRuns.set(repository, run);
  return run;
}
