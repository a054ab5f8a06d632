// Writes a previewed import plan to the library and records it in the import history, and the root
// view's flow that confirms the preview.
import { bookPuts, goalPuts, inOneTransactionWhereOffered, shelfPuts, type LibraryRepository } from "../../data/store/libraryRepository";
import { applyWritesInBatches, type WriteProgress } from "../../data/store/batchedWrites";
import { reportFlowStage, writingProgress } from "../../data/store/flowProgress";
import { nowIso, randomId, systemClock, type Clock, type IdSource } from "../../data/records/clock";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import { historyEntryOf, recordImportHistory, type ImportHistoryEntry, type ImportPlan } from "./importHistory";
import { failureText } from "../../data/records/failureText";
import type { Book, Goal, Shelf } from "../../data/records/records";
import type { LibraryLists } from "../../data/records/libraryLists";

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
  /**
   * Reloads the page-wide library state from the repository; given the lists a flow's one transaction
   * left (as a read right after it gives them), shows those instead of reading them again.
   */
  refresh(library?: LibraryLists): Promise<void>;
  /** Refreshes the Tools view's backups and import history. */
  reloadBackupLists(): Promise<void>;
  /**
   * Backs up a non-empty library; a failure stops the flow before it changes anything. Answers the
   * library as the backup read it (nothing when the library was empty), so the flow need not read it again.
   * `ready` is a read the flow needs before it may change anything: the library is read beside it, and
   * the backup is stored only once it has succeeded; its failure is the backup's. `repository`, when
   * given, is the one to read and store through (a flow's one transaction), awaiting nothing else.
   */
  takeSafetyBackup(reason: SafetyBackupReason, ready?: Promise<unknown>, repository?: LibraryRepository): Promise<SafetyBackupLists | void>;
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
 * each stage under the flow's name, both in one transaction where the store offers it (whose lists
 * then come along). A failure (of the backup or of `ready`, which stop it before any write, or of the
 * change) is alerted and gives nothing; the library state is reloaded so it shows whatever was written
 * before the failure.
 */
export async function runGuardedChange<T>(
  name: string,
  reason: SafetyBackupReason,
  fallback: string,
  services: ImportFlowServices & { repository: LibraryRepository },
  change: (onProgress: WriteProgress, safety: SafetyBackupLists | undefined, repository: LibraryRepository) => Promise<T>,
  ready?: Promise<unknown>,
): Promise<{ value: T; library?: LibraryLists } | undefined> {
  let started = false;
  try {
    return await runDestructiveFlow(name, async () => {
      started = true;
      reportFlowStage({ flow: name, stage: "backup" });
      let backedUp = false;
      try {
        return await inOneTransactionWhereOffered(services.repository, async (repository) => {
          const safety = (await services.takeSafetyBackup(reason, ready, repository)) ?? undefined;
          backedUp = true;
          return change(writingProgress(name), safety, repository);
        });
      } catch (failure) {
        // A failed safety backup (or `ready`) changed nothing.
        if (backedUp) {
          reportFlowStage({ flow: name, stage: "reloading" });
          await services.refresh().catch(() => undefined);
          // In one transaction the safety backup is gone with the change: the Tools view no longer lists it.
          if (services.repository.inOneTransaction) await services.reloadBackupLists().catch(() => undefined);
        }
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
  const applied = await runGuardedChange("import", "before-import", applyFailedMessage, { ...services, repository }, (onProgress, _safety, held) =>
    applyImportPlan(held, plan, { ...services, onProgress }),
  );
  if (!applied) return undefined;
  await reloadAfterChange("import", services, applied.library);
  // The import ends with the preview closing: no message of its own.
  reportFlowStage(undefined);
  services.clearPendingPlan();
  services.startSync?.();
  return applied.value;
}

/** The library state (from the lists the change left, when it has them), then the Tools view's lists; a failure is shown, the change itself stands. */
export async function reloadAfterChange(flow: string, services: Pick<ImportFlowServices, "refresh" | "reloadBackupLists" | "alert">, library?: LibraryLists) {
  reportFlowStage({ flow, stage: "reloading" });
  try {
    await services.refresh(library);
    await services.reloadBackupLists();
  } catch (failure) {
    services.alert(failureText(failure, "Could not reload the library."));
  }
}
