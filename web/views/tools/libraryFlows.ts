// The root view's library-wide flows (backups and restore, exports, imports and undo, duplicate
// merges), built once with their dependencies read at the moment of each call.
import { useMemo, useRef, useState } from "react";
import type { LibraryState } from "../../data/store/libraryState";
import type { Book } from "../../data/records/records";
import type { ChosenFile } from "../../transfer/import/importBatch";
import type { LibraryViewState } from "../library/libraryViewState";
import type { RecoveryBackup, BackupReason } from "../../transfer/backup/recoveryBackup";
import { downloadRecoveryBackup } from "../../transfer/backup/recoveryBackup";
import {
  handleCreateBackup,
  handleDeleteBackup,
  handleRestoreBackup,
  handleRestoreBackupFile,
  reloadBackupLists,
  runDailyBackupAndReload,
  takeSafetyBackup,
  type BackupFlowDependencies,
} from "../../transfer/backup/recoveryBackupFlows";
import { listImportHistory, type ImportHistoryEntry, type ImportPlan } from "../../transfer/import/importHistory";
import { confirmImport, type ImportFlowServices } from "../../transfer/import/importApply";
import { prepareImport } from "../../transfer/import/importPlanFlow";
import { handleUndoImport } from "../../transfer/import/importUndo";
import { importLibraryFile } from "../../transfer/import/ownFormatImport";
import { exportLibrary, exportWholeLibrary } from "../../transfer/backup/libraryExport";
import { handleMergeDuplicates, markDuplicatesSeparate } from "../../transfer/cleanup/mergeDuplicates";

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
  const latest = useRef(inputs);
  latest.current = inputs;
  const [backups, setBackups] = useState<RecoveryBackup[]>([]);
  const [imports, setImports] = useState<ImportHistoryEntry[]>([]);

  const flows = useMemo(() => {
    const alert = (message: string) => window.alert(message);
    const confirm = (message: string) => window.confirm(message);

    const backupDependencies = (): BackupFlowDependencies<ImportHistoryEntry> => {
      const { library, libraryView, startSync } = latest.current;
      return {
        repository: library.repository,
        preferences: {
          current: () => ({ layout: latest.current.libraryView.layout, visibleColumns: latest.current.libraryView.visibleColumns }),
          setLayout: libraryView.setLayout,
          setVisibleColumns: libraryView.setVisibleColumns,
        },
        refreshLibrary: (repository) => library.refresh(repository),
        listImportHistory,
        setBackupLists: (lists) => {
          setBackups(lists.backups);
          setImports(lists.imports);
        },
        confirm,
        alert,
        startSync,
      };
    };

    const safetyBackup = async (reason: BackupReason | string) => {
      await takeSafetyBackup(reason as BackupReason, backupDependencies());
    };

    const importServices = (): ImportFlowServices => ({
      repository: latest.current.library.repository,
      refresh: () => latest.current.library.refresh(),
      reloadBackupLists: () => reloadBackupLists(backupDependencies()),
      takeSafetyBackup: safetyBackup,
      runSync: async () => latest.current.startSync(),
      alert,
    });

    const setPendingPlan = (plan: ImportPlan) => latest.current.showImportPlan(plan);
    const clearPendingPlan = () => latest.current.closeImportPreview();

    const loaded = () => {
      const { books, shelves, goals } = latest.current.library;
      return { books, shelves, goals };
    };

    return {
      takeSafetyBackup: safetyBackup,
      reloadBackupLists: () => reloadBackupLists(backupDependencies()),
      runDailyBackup: () => runDailyBackupAndReload(backupDependencies()),
      createBackup: () => handleCreateBackup(backupDependencies()),
      restoreBackup: (backup: RecoveryBackup) => handleRestoreBackup(backup, backupDependencies()),
      restoreBackupFile: (file: ChosenFile) => handleRestoreBackupFile(file, backupDependencies()),
      deleteBackup: (backup: RecoveryBackup) => handleDeleteBackup(backup, backupDependencies()),
      downloadBackup: (backup: RecoveryBackup) => downloadRecoveryBackup(backup),

      exportWholeLibrary: () => exportWholeLibrary(loaded()),
      exportSelection: (books: Book[]) => exportLibrary(books, false, "leafmark-selected", { library: loaded() }),
      importLibraryFile: (file: ChosenFile) =>
        importLibraryFile(file, { repository: latest.current.library.repository, setPendingPlan, alert }),
      prepareImport: (file: ChosenFile, kind: "goodreads" | "librarything") =>
        prepareImport(file, kind, { repository: latest.current.library.repository, setPendingPlan, alert }),
      confirmImport: (plan: ImportPlan) => confirmImport(plan, { ...importServices(), clearPendingPlan }),
      cancelImport: clearPendingPlan,
      undoImport: (entry: ImportHistoryEntry) => handleUndoImport(entry, { ...importServices(), confirm }),

      mergeDuplicates: (keeper: Book, others: Book[]) =>
        handleMergeDuplicates(keeper, others, {
          repository: latest.current.library.repository,
          takeSafetyBackup: safetyBackup,
          refresh: () => latest.current.library.refresh(),
          onMerged: (merged, removedIds) => latest.current.onMerged(merged, removedIds),
          startSync: () => latest.current.startSync(),
        }),
      markDuplicatesSeparate: (books: Book[]) =>
        markDuplicatesSeparate(books, { bulkPutBooks: latest.current.library.bulkPutBooks, startSync: () => latest.current.startSync() }),
    };
  }, []);

  return { ...flows, backups, imports };
}
