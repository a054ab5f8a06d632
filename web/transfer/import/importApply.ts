// Writes a previewed import plan to the library and records it in the import history, and the root
// view's flow that confirms the preview.
import { bookPuts, goalPuts, shelfPuts, type LibraryRepository } from "../../data/store/libraryRepository";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { historyEntryOf, recordImportHistory, type ImportHistoryEntry, type ImportPlan } from "./importHistory";
import { failureText } from "../../data/records/failureText";

export type SafetyBackupReason = "before-import" | "before-import-undo";

/** What the import flows need from the root view. */
export interface ImportFlowServices {
  /** The open repository; nothing happens without one. */
  repository: LibraryRepository | undefined;
  /** Reloads the page-wide library state from the repository. */
  refresh(): Promise<void>;
  /** Refreshes the Tools view's backups and import history. */
  reloadBackupLists(): Promise<void>;
  /** Backs up a non-empty library; a failure stops the flow before it changes anything. */
  takeSafetyBackup(reason: SafetyBackupReason): Promise<void>;
  /** Starts a sync pass without waiting for it (the root's, which starts none without a verified account and keeps its failure from the write). */
  startSync?(): void;
  alert(message: string): void;
  clock?: Clock;
  newId?: IdSource;
}

export const applyFailedMessage = "Could not apply this import.";

/**
 * Writes the plan (shelves, then goals, then books, in one bulk write) and records it in the history.
 * A failure part-way keeps the writes made so far and records nothing.
 */
export async function applyImportPlan(
  repository: LibraryRepository,
  plan: ImportPlan,
  sources: { clock?: Clock; newId?: IdSource } = {},
): Promise<ImportHistoryEntry> {
  await repository.applyWrites([
    ...shelfPuts(plan.shelfChanges.map((change) => change.after)),
    ...goalPuts(plan.goalChanges.map((change) => change.after)),
    ...bookPuts(plan.bookChanges.map((change) => change.after)),
  ]);
  const entry = historyEntryOf(plan, (sources.newId ?? randomId)(), nowIso(sources.clock ?? systemClock));
  await recordImportHistory(repository, entry);
  return entry;
}

/**
 * Runs a destructive import change under the one-at-a-time lock, after its safety backup. A failure
 * (of the backup, which stops it before any write, or of the change) is alerted and gives nothing; the
 * library state is reloaded so it shows whatever was written before the failure.
 */
export async function runGuardedChange<T>(
  name: string,
  reason: SafetyBackupReason,
  fallback: string,
  services: ImportFlowServices,
  change: () => Promise<T>,
): Promise<T | undefined> {
  try {
    return await runDestructiveFlow(name, async () => {
      await services.takeSafetyBackup(reason);
      try {
        return await change();
      } catch (failure) {
        await services.refresh().catch(() => undefined);
        throw failure;
      }
    });
  } catch (failure) {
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
  const entry = await runGuardedChange("import", "before-import", applyFailedMessage, services, () =>
    applyImportPlan(repository, plan, services),
  );
  if (!entry) return undefined;
  services.clearPendingPlan();
  await reloadAfterChange(services);
  services.startSync?.();
  return entry;
}

/** The library state, then the Tools view's lists; a failure is shown, the change itself stands. */
export async function reloadAfterChange(services: Pick<ImportFlowServices, "refresh" | "reloadBackupLists" | "alert">) {
  try {
    await services.refresh();
    await services.reloadBackupLists();
  } catch (failure) {
    services.alert(failureText(failure, "Could not reload the library."));
  }
}
