// The root view's library-wide flows (backups and restore, exports, imports and undo, duplicate
// merges), built once with their dependencies read at the moment of each call. Each flow but the
// exports loads its code on demand first.
import { useMemo, useState } from "react";
import type { LibraryState } from "../../data/store/libraryState";
import { failureText } from "../../data/records/failureText";
import type { Book } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import type { ChosenFile } from "../../transfer/import/importBatch";
import type { LibraryViewState } from "../library/libraryViewState";
import type { BackupReason, StoredBackup } from "../../transfer/backup/recoveryBackup";
import type { BackupFlowDependencies } from "../../transfer/backup/recoveryBackupFlows";
import type { ImportHistorySummary, ImportPlan } from "../../transfer/import/importHistory";
import type { ImportFlowServices } from "../../transfer/import/importApply";
import { exportLibrary, exportWholeLibrary } from "../../transfer/backup/libraryExport";
import { loadOnDemand, partLoadFailureText } from "../frame/onDemand";
import { useLatest } from "../../public/ui/hooks";
import type { LibraryLists } from "../../data/records/libraryLists";

type FlowSteps = typeof import("./libraryFlowSteps");

/** The flows' own code, which the first screen does not need; a flow awaits it when it starts. */
export const loadLibraryFlowSteps = (): Promise<FlowSteps> => import("./libraryFlowSteps");

export interface LibraryFlowInputs {
  library: LibraryState;
  libraryView: LibraryViewState;
  /** Starts a sync pass when the signed-in account is verified; never awaited. */
  startSync(): void;
  /** The detail dialog follows a merged record. */
  onMerged(merged: Book, removedIds: string[]): void;
  /** Opens the import preview on a plan. */
  showImportPlan(plan: ImportPlan): void;
  /** Closes the import preview, when it is open. */
  closeImportPreview(): void;
}

export function useLibraryFlows(inputs: LibraryFlowInputs) {
  const latest = useLatest(inputs);
  const [backups, setBackups] = useState<StoredBackup[]>([]);
  const [imports, setImports] = useState<ImportHistorySummary[]>([]);

  const flows = useMemo(() => {
    const alert = (message: string) => window.alert(message);
    const confirm = (message: string) => window.confirm(message);

    // For the flows whose callers show their failures: code that cannot be loaded fails the flow.
    const loadSteps = () => loadOnDemand(loadLibraryFlowSteps);
    // For the flows that alert their own failures: code that cannot be loaded is alerted the same way.
    const withSteps = <T>(run: (code: FlowSteps) => Promise<T>): Promise<T | undefined> =>
      loadLibraryFlowSteps().then(run, () => {
        alert(partLoadFailureText);
        return undefined;
      });

    // The dependencies are those of the moment the flow starts, with the flows' code once it is loaded.
    const backupDependencies = (code: FlowSteps, inputs: LibraryFlowInputs): BackupFlowDependencies<ImportHistorySummary> => {
      const { library, libraryView, startSync } = inputs;
      return {
        repository: library.repository,
        preferences: {
          current: () => ({ layout: latest.current.libraryView.layout, visibleColumns: latest.current.libraryView.visibleColumns }),
          setLayout: libraryView.setLayout,
          setVisibleColumns: libraryView.setVisibleColumns,
        },
        refreshLibrary: (repository, lists) => library.refresh(repository, lists),
        listsAsStored: library.listsAsStored,
        listImportHistory: code.listImportHistory,
        setBackupLists: (lists) => {
          setBackups(lists.backups);
          setImports(lists.imports);
        },
        confirm,
        alert,
        startSync,
      };
    };

    // With the code in hand, so that a flow's one store transaction awaits nothing else; `repository` is that transaction's.
    const safetyBackupWith =
      (code: FlowSteps, inputs: LibraryFlowInputs) => (reason: BackupReason | string, ready?: Promise<unknown>, repository?: LibraryRepository) => {
        const dependencies = backupDependencies(code, inputs);
        return code.takeSafetyBackup(reason as BackupReason, repository ? { ...dependencies, repository } : dependencies, ready);
      };

    const safetyBackup = async (reason: BackupReason | string, ready?: Promise<unknown>) => {
      const inputs = latest.current;
      const code = await loadSteps();
      return safetyBackupWith(code, inputs)(reason, ready);
    };

    const reloadBackupLists = () => {
      const inputs = latest.current;
      return loadSteps().then((code) => code.reloadBackupLists(backupDependencies(code, inputs)));
    };

    const importServices = (code: FlowSteps): ImportFlowServices => ({
      repository: latest.current.library.repository,
      refresh: (lists) => latest.current.library.refresh(undefined, lists),
      reloadBackupLists,
      takeSafetyBackup: safetyBackupWith(code, latest.current),
      startSync: () => latest.current.startSync(),
      alert,
    });

    const setPendingPlan = (plan: ImportPlan) => latest.current.showImportPlan(plan);
    const clearPendingPlan = () => latest.current.closeImportPreview();

    // An export writes the whole library's shelves and goals, so it waits for the whole read.
    const exportWhenLoaded = (write: (library: LibraryLists) => void) => latest.current.library.wholeLibrary().then(write);

    /** A backup flow that alerts its own failures. */
    const backupFlow = (run: (code: FlowSteps, dependencies: BackupFlowDependencies<ImportHistorySummary>) => Promise<void>) => {
      const inputs = latest.current;
      return withSteps((code) => run(code, backupDependencies(code, inputs)));
    };

    return {
      takeSafetyBackup: safetyBackup,
      reloadBackupLists,
      // The daily trigger ignores every failure, its code not loading too: the next trigger tries again.
      runDailyBackup: () => {
        const inputs = latest.current;
        return loadLibraryFlowSteps().then(
          (code) => code.runDailyBackupAndReload(backupDependencies(code, inputs)),
          () => undefined,
        );
      },
      createBackup: () => backupFlow((code, dependencies) => code.handleCreateBackup(dependencies)),
      restoreBackup: (backup: StoredBackup) => backupFlow((code, dependencies) => code.handleRestoreStoredBackup(backup, dependencies)),
      restoreBackupFile: (file: ChosenFile) => backupFlow((code, dependencies) => code.handleRestoreBackupFile(file, dependencies)),
      deleteBackup: (backup: StoredBackup) => backupFlow((code, dependencies) => code.handleDeleteBackup(backup, dependencies)),
      downloadBackup: (backup: StoredBackup) => void backupFlow((code, dependencies) => code.handleDownloadStoredBackup(backup, dependencies)),

      exportWholeLibrary: () =>
        void exportWhenLoaded((library) => exportWholeLibrary(library)).catch((error) => alert(failureText(error, "Could not export the library."))),
      exportSelection: (books: Book[]) => exportWhenLoaded((library) => exportLibrary(books, false, "leafmark-selected", { library })),
      importLibraryFile: (file: ChosenFile) => {
        const dependencies = { repository: latest.current.library.repository, setPendingPlan, alert };
        return withSteps((code) => code.importLibraryFile(file, dependencies));
      },
      prepareImport: (file: ChosenFile, kind: "goodreads" | "librarything") => {
        const services = { repository: latest.current.library.repository, setPendingPlan, alert };
        return withSteps((code) => code.prepareImport(file, kind, services));
      },
      confirmImport: (plan: ImportPlan) => loadSteps().then((code) => code.confirmImport(plan, { ...importServices(code), clearPendingPlan })),
      cancelImport: clearPendingPlan,
      undoImport: (entry: ImportHistorySummary) => withSteps((code) => code.handleUndoImport(entry, { ...importServices(code), confirm })),

      mergeDuplicates: (keeper: Book, others: Book[]) => {
        const dependencies = {
          repository: latest.current.library.repository,
          takeSafetyBackup: safetyBackup,
          refresh: () => latest.current.library.refresh(),
          onMerged: (merged: Book, removedIds: string[]) => latest.current.onMerged(merged, removedIds),
          startSync: () => latest.current.startSync(),
        };
        return loadSteps().then((code) => code.handleMergeDuplicates(keeper, others, dependencies));
      },
      markDuplicatesSeparate: (books: Book[]) => {
        const dependencies = { bulkPutBooks: latest.current.library.bulkPutBooks, startSync: () => latest.current.startSync() };
        return loadSteps().then((code) => code.markDuplicatesSeparate(books, dependencies));
      },
    };
  }, [latest]);

  return { ...flows, backups, imports };
}
