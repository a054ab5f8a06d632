// The code behind the root view's backup, restore, import, undo and merge flows, kept out of the entry
// script: it is loaded when one of those flows first runs, or once the page is idle.
export {
  handleCreateBackup,
  handleDeleteBackup,
  handleDownloadStoredBackup,
  handleRestoreBackupFile,
  handleRestoreStoredBackup,
  reloadBackupLists,
  runDailyBackupAndReload,
  takeSafetyBackup,
} from "../../transfer/backup/recoveryBackupFlows";
export { listImportHistory } from "../../transfer/import/importHistory";
export { confirmImport } from "../../transfer/import/importApply";
export { prepareImport } from "../../transfer/import/importPlanFlow";
export { handleUndoImport } from "../../transfer/import/importUndo";
export { importLibraryFile } from "../../transfer/import/ownFormatImport";
export { handleMergeDuplicates, markDuplicatesSeparate } from "../../transfer/cleanup/mergeDuplicates";
