// The root view's backup handlers (safety, manual and daily backups, restore, delete, the Tools lists)
// as plain functions over the repository, the library refresh, the view preferences and the dialogs.
import { inOneTransactionWhereOffered, type LibraryRepository } from "../../data/store/libraryRepository";
import type { Book } from "../../data/records/records";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { reportFlowStage, writingProgress } from "../../data/store/flowProgress";
import { APP_VERSION } from "../../data/records/version";
import type { Clock } from "../../data/records/clock";
import { cleanColumnKeys, type LibraryLayout, type ColumnKey } from "../../data/store/viewPreferences";
import type { ChosenFile } from "../import/importBatch";
import type { SaveFile } from "./download";
import { failureText } from "../../data/records/failureText";
import { isRawRecord as isPlainObject } from "../../data/records/outsideRecords";
import {
  buildRecoveryBackup,
  createRecoveryBackup,
  deleteRecoveryBackup,
  downloadRecoveryBackup,
  listRecoveryBackups,
  parseRecoveryBackup,
  readLibraryLists,
  readRecoveryBackup,
  restoreBackup,
  runDailyBackup,
  storeRecoveryBackup,
  type BackupPreferences,
  type BackupReason,
  type RecoveryBackup,
  type StoredBackup,
} from "./recoveryBackup";
import type { LibraryLists } from "../../data/records/libraryLists";

/** The library layout and visible columns as the library view shows them, and how to change them. */
export interface PreferenceControls {
  current(): BackupPreferences;
  setLayout(layout: LibraryLayout): void;
  setVisibleColumns(columns: ColumnKey[]): void;
}

export const currentPreferences = (preferences: PreferenceControls): BackupPreferences => preferences.current();

/** Takes over the backup's layout and known columns ("title" first); a backup without them changes nothing. */
export function applyBackupPreferences(backup: RecoveryBackup, preferences: PreferenceControls): void {
  const saved: unknown = backup.preferences;
  if (!isPlainObject(saved)) return;
  if (saved.layout === "grid" || saved.layout === "table") preferences.setLayout(saved.layout);
  const columns = cleanColumnKeys(saved.visibleColumns);
  if (columns) preferences.setVisibleColumns(columns);
}

export interface BackupLists<I> {
  backups: StoredBackup[];
  imports: I[];
}

export interface BackupFlowDependencies<I = unknown> {
  repository: LibraryRepository | undefined;
  preferences: PreferenceControls;
  /**
   * Reloads the page's library state from the repository; given the lists a flow's one transaction
   * left (as a read right after it gives them), shows those instead of reading them again.
   */
  refreshLibrary(repository: LibraryRepository, library?: LibraryLists): Promise<void>;
  /** The page's lists when they are exactly what the repository would list now; else nothing. */
  listsAsStored?(): LibraryLists | undefined;
  listImportHistory(repository: LibraryRepository): Promise<I[]>;
  setBackupLists(lists: BackupLists<I>): void;
  confirm(message: string): boolean;
  alert(message: string): void;
  /** Starts a sync pass when the signed-in account is verified; not awaited. */
  startSync?(): void;
  appVersion?: string;
  clock?: Clock;
  saveFile?: SaveFile;
}

/** `createdAt` as a local date and time; text that is not a time is shown as written. */
export function formatLocalDateTime(createdAt: unknown): string {
  const text = typeof createdAt === "string" ? createdAt : "";
  const time = new Date(text);
  return Number.isNaN(time.getTime()) ? text : time.toLocaleString();
}

/** Refreshes the Tools view's two lists together. */
export async function reloadBackupLists<I>(dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  const [backups, imports] = await Promise.all([listRecoveryBackups(repository), dependencies.listImportHistory(repository)]);
  dependencies.setBackupLists({ backups, imports });
}

const reloadQuietly = <I>(dependencies: BackupFlowDependencies<I>) => reloadBackupLists(dependencies).catch(() => undefined);

/**
 * The backup a destructive flow awaits before it changes anything; none of an empty library (decided
 * from the repository's own list, which is right even while the page's first load runs). A failure
 * rejects, so the calling flow stops. `ready`, a read the flow needs first, runs beside the library's
 * read; nothing is stored unless it succeeds, and its failure is the backup's.
 */
export async function takeSafetyBackup<I>(
  reason: BackupReason,
  dependencies: BackupFlowDependencies<I>,
  ready?: Promise<unknown>,
): Promise<RecoveryBackup | undefined> {
  const repository = dependencies.repository;
  if (!repository) return undefined;
  // One read of the library decides and makes the backup.
  const [lists] = await Promise.all([readLibraryLists(repository), ready]);
  if (lists.books.length === 0) return undefined;
  const preferences = currentPreferences(dependencies.preferences);
  const backup = await storeRecoveryBackup(
    repository,
    buildRecoveryBackup(lists, dependencies.appVersion ?? APP_VERSION, reason, preferences, dependencies.clock),
  );
  await reloadQuietly(dependencies);
  return backup;
}

/** The daily trigger of the root view: failures are ignored, the next trigger tries again. */
export async function runDailyBackupAndReload<I>(dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  try {
    await runDailyBackup(
      repository,
      dependencies.appVersion ?? APP_VERSION,
      currentPreferences(dependencies.preferences),
      dependencies.clock,
      dependencies.listsAsStored,
    );
    await reloadBackupLists(dependencies);
  } catch {
    // Ignored by design: the date is not written, so the next trigger tries again.
  }
}

/** "Create backup": stores a manual backup, even of an empty library, and downloads it. */
export async function handleCreateBackup<I>(dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  try {
    const backup = await createRecoveryBackup(
      repository,
      dependencies.appVersion ?? APP_VERSION,
      "manual",
      currentPreferences(dependencies.preferences),
      dependencies.clock,
    );
    downloadRecoveryBackup(backup, dependencies.saveFile);
  } catch (error) {
    dependencies.alert(`Could not create a backup: ${failureText(error, "unknown error")}`);
  }
  await reloadQuietly(dependencies);
}

export const restoreQuestion = (backup: { createdAt?: string }) =>
  `Restore the backup from ${formatLocalDateTime(backup.createdAt)}? Unlike Import, Restore replaces the current local library with the snapshot. A safety backup of the current library will be created first.`;

const restoreFailure = (error: unknown) => `Could not restore this backup: ${failureText(error, "unknown error")}`;

export const restoredMessage = (backup: RecoveryBackup) => `The backup from ${formatLocalDateTime(backup.createdAt)} is restored.`;

/**
 * The safety backup and the restore, in one transaction where the store offers it; `backedUp` is called
 * once the safety backup is taken. A failure of the restore there stores nothing, the safety backup
 * included, which is then stored again: it stays in the list, as where it was stored on its own.
 */
async function backUpAndRestore<I>(
  repository: LibraryRepository,
  backup: RecoveryBackup,
  dependencies: BackupFlowDependencies<I>,
  backedUp: () => void,
): Promise<LibraryLists | undefined> {
  let safety: RecoveryBackup | undefined;
  try {
    const { library } = await inOneTransactionWhereOffered(repository, async (held) => {
      // Nothing else writes while this flow runs: the safety backup holds the library as it stands.
      safety = await takeSafetyBackup("before-restore", { ...dependencies, repository: held });
      backedUp();
      await restoreBackup(held, backup, dependencies.clock, writingProgress("restore"), safety && { ...safety, books: safety.books as Book[] });
    });
    return library;
  } catch (failure) {
    if (safety && repository.inOneTransaction) await storeRecoveryBackup(repository, safety).catch(() => undefined);
    throw failure;
  }
}

async function restoreConfirmed<I>(repository: LibraryRepository, backup: RecoveryBackup, dependencies: BackupFlowDependencies<I>): Promise<void> {
  let started = false;
  try {
    await runDestructiveFlow("restore", async () => {
      started = true;
      reportFlowStage({ flow: "restore", stage: "backup" });
      let library: LibraryLists | undefined;
      let backedUp = false;
      try {
        library = await backUpAndRestore(repository, backup, dependencies, () => (backedUp = true));
        applyBackupPreferences(backup, dependencies.preferences);
      } finally {
        // Also after a failure part-way, so the page shows what the store now holds; a failed safety backup changed nothing.
        if (backedUp) {
          reportFlowStage({ flow: "restore", stage: "reloading" });
          await dependencies.refreshLibrary(repository, library).catch(() => undefined);
          await reloadQuietly(dependencies);
        }
      }
    });
  } catch (error) {
    if (started) reportFlowStage(undefined);
    dependencies.alert(restoreFailure(error));
    return;
  }
  reportFlowStage({ flow: "restore", stage: "done", message: restoredMessage(backup) });
  dependencies.startSync?.();
}

/** Restores a backup in hand (from the list or a file) after the reader confirms. */
export async function handleRestoreBackup<I>(backup: RecoveryBackup, dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  if (!dependencies.confirm(restoreQuestion(backup))) return;
  await restoreConfirmed(repository, backup, dependencies);
}

/**
 * Restores a stored backup after the reader confirms. Its content is read before the before-restore
 * backup is taken, so the restore works on the backup in hand even when that backup pushes it out.
 */
export async function handleRestoreStoredBackup<I>(stored: StoredBackup, dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  if (!dependencies.confirm(restoreQuestion(stored))) return;
  let backup: RecoveryBackup;
  try {
    backup = await readRecoveryBackup(repository, stored);
  } catch (error) {
    dependencies.alert(restoreFailure(error));
    return;
  }
  await restoreConfirmed(repository, backup, dependencies);
}

/** Offers a stored backup as a file; one that cannot be read is alerted. */
export async function handleDownloadStoredBackup<I>(stored: StoredBackup, dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  try {
    downloadRecoveryBackup(await readRecoveryBackup(repository, stored), dependencies.saveFile);
  } catch (error) {
    dependencies.alert(`Could not download this backup: ${failureText(error, "unknown error")}`);
  }
}

/** Restores a chosen file; a file that is not a recovery backup is refused before anything is asked. */
export async function handleRestoreBackupFile<I>(file: ChosenFile, dependencies: BackupFlowDependencies<I>): Promise<void> {
  if (!dependencies.repository) return;
  let backup: RecoveryBackup;
  try {
    backup = parseRecoveryBackup(await file.text());
  } catch (error) {
    dependencies.alert(restoreFailure(error));
    return;
  }
  await handleRestoreBackup(backup, dependencies);
}

/** Deletes a stored backup at once, without a question. */
export async function handleDeleteBackup<I>(backup: StoredBackup, dependencies: BackupFlowDependencies<I>): Promise<void> {
  const repository = dependencies.repository;
  if (!repository) return;
  try {
    await deleteRecoveryBackup(repository, backup.createdAt);
  } catch (error) {
    dependencies.alert(`Could not delete this backup: ${failureText(error, "unknown error")}`);
  }
  await reloadQuietly(dependencies);
}
