// Writes a previewed import plan to the library and records it in the import history, and the root
// view's flow that confirms the preview.
import { bookPuts, goalPuts, shelfPuts, type LibraryRepository } from "../../data/store/libraryRepository";
import { applyWritesInBatches, type WriteProgress } from "../../data/store/batchedWrites";
import { reportFlowStage, writingProgress } from "../../data/store/flowProgress";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { historyEntryOf, recordImportHistory, type ImportHistoryEntry, type ImportPlan } from "./importHistory";
import { failureText } from "../../data/records/failureText";
import type { Book, Goal, Shelf } from "../../data/records/records";

export type SafetyBackupReason = "before-import" | "before-import-undo";

/** The library as a safety backup read it (books without their device-only cover copies). */
export interface SafetyBackupLists {
  books: readonly Omit<Book, "cachedCoverDataUrl">[];
  shelves: readonly Shelf[];
  goals: readonly Goal[];
}

/** What the import flows need from the root view. */
export interface ImportFlowServices {
  /** The open repository; nothing happens without one. */
  repository: LibraryRepository | undefined;
  /** Reloads the page-wide library state from the repository. */
  refresh(): Promise<void>;
  /** Refreshes the Tools view's backups and import history. */
  reloadBackupLists(): Promise<void>;
  /**
   * Backs up a non-empty library; a failure stops the flow before it changes anything. Answers the
   * library as the backup read it (nothing when the library was empty), so the flow need not read it again.
   * `ready` is a read the flow needs before it may change anything: the library is read beside it, and
   * the backup is stored only once it has succeeded; its failure is the backup's.
   */
  takeSafetyBackup(reason: SafetyBackupReason, ready?: Promise<unknown>): Promise<SafetyBackupLists | void>;
  /** Starts a sync pass without waiting for it (the root's, which starts none without a verified account and keeps its failure from the write). */
  startSync?(): void;
  alert(message: string): void;
  clock?: Clock;
  newId?: IdSource;
}

export const applyFailedMessage = "Could not apply this import.";

/**
 * Writes the plan (shelves, then goals, then books, in bulk writes of one batch after another) and
 * records it in the history. A failure part-way records nothing; the batches before it stay written,
 * and of the failing batch the desktop store keeps the writes before the failure, the browser store none.
 */
export async function applyImportPlan(
  repository: LibraryRepository,
  plan: ImportPlan,
  sources: { clock?: Clock; newId?: IdSource; onProgress?: WriteProgress } = {},
): Promise<ImportHistoryEntry> {
  const writes = [
    ...shelfPuts(plan.shelfChanges.map((change) => change.after)),
    ...goalPuts(plan.goalChanges.map((change) => change.after)),
    ...bookPuts(plan.bookChanges.map((change) => change.after)),
  ];
  await applyWritesInBatches(repository, writes, sources.onProgress);
  const entry = historyEntryOf(plan, (sources.newId ?? randomId)(), nowIso(sources.clock ?? systemClock));
  await recordImportHistory(repository, entry);
  return entry;
}

/**
 * Runs a destructive import change under the one-at-a-time lock, after its safety backup, reporting
 * each stage under the flow's name. A failure (of the backup or of `ready`, which stop it before any
 * write, or of the change) is alerted and gives nothing; the library state is reloaded so it shows
 * whatever was written before the failure.
 */
export async function runGuardedChange<T>(
  name: string,
  reason: SafetyBackupReason,
  fallback: string,
  services: ImportFlowServices,
  change: (onProgress: WriteProgress, safety: SafetyBackupLists | undefined) => Promise<T>,
  ready?: Promise<unknown>,
): Promise<T | undefined> {
  let started = false;
  try {
    return await runDestructiveFlow(name, async () => {
      started = true;
      reportFlowStage({ flow: name, stage: "backup" });
      const safety = (await services.takeSafetyBackup(reason, ready)) ?? undefined;
      try {
        return await change(writingProgress(name), safety);
      } catch (failure) {
        reportFlowStage({ flow: name, stage: "reloading" });
        await services.refresh().catch(() => undefined);
        throw failure;
      }
    });
  } catch (failure) {
    if (started) reportFlowStage(undefined);
    services.alert(failureText(failure, fallback));
    return undefined;
  }
}

/**
 * The preview's import action: the before-import safety backup, the writes, then the reload and a sync
 * pass. A failure is shown in an alert and leaves the plan pending, so the preview stays open.
 */
export async function confirmImport(
  plan: ImportPlan | undefined,
  services: ImportFlowServices & { clearPendingPlan(): void },
): Promise<ImportHistoryEntry | undefined> {
  const { repository } = services;
  if (!repository || !plan) return undefined;
  const entry = await runGuardedChange("import", "before-import", applyFailedMessage, services, (onProgress) =>
    applyImportPlan(repository, plan, { ...services, onProgress }),
  );
  if (!entry) return undefined;
  await reloadAfterChange("import", services);
  // The import ends with the preview closing: no message of its own.
  reportFlowStage(undefined);
  services.clearPendingPlan();
  services.startSync?.();
  return entry;
}

/** The library state, then the Tools view's lists; a failure is shown, the change itself stands. */
export async function reloadAfterChange(flow: string, services: Pick<ImportFlowServices, "refresh" | "reloadBackupLists" | "alert">) {
  reportFlowStage({ flow, stage: "reloading" });
  try {
    await services.refresh();
    await services.reloadBackupLists();
  } catch (failure) {
    services.alert(failureText(failure, "Could not reload the library."));
  }
}
