// The flows that write a whole large library, timed as the root view runs them on a store filled with a
// generated library and four backups: a Goodreads file of as many rows as the library applied and then
// undone, a tag added to every book, every book deleted, and the backup taken before that deletion
// restored. Each flow runs its safety backup, its writes, its history and the reload of the library
// state (the page's own LibraryStore) and of the Tools lists. Used by the desktop window's benchmark.
import type { LibraryRepository } from "../data/store/libraryRepository";
import { LibraryStore } from "../data/store/libraryState";
import * as backups from "../transfer/backup/recoveryBackup";
import * as backupFlows from "../transfer/backup/recoveryBackupFlows";
import { parseGoodreadsCsv } from "../transfer/import/goodreadsCsv";
import { buildImportPlan } from "../transfer/import/importPlan";
import { confirmImport, type ImportFlowServices } from "../transfer/import/importApply";
import { handleUndoImport } from "../transfer/import/importUndo";
import { listImportHistory, type ImportHistorySummary } from "../transfer/import/importHistory";
import { applyBulkEdit, initialBulkEditChoice } from "../views/library/bulkEdit";
import { handleBulkDelete, handleBulkSave } from "../views/library/bulkEditFlows";
import { goodreadsExportOf } from "./goodreadsExport";
import { benchBackupDependencies, fillWithBackups, timed } from "./flowFigures";
import { timeStoreCalls } from "./storeCallTimes";

export interface LargeFlowTimes {
  import: number;
  undo: number;
  tagAll: number;
  deleteAll: number;
  restore: number;
  /** Per flow, the milliseconds spent inside each store call it made (calls run side by side both count). */
  inside: Record<string, Record<string, number>>;
  /** Books written by each flow, so the floor can be sized to match. */
  written: Record<"import" | "undo" | "tagAll" | "deleteAll" | "restore", number>;
}

/** Fills the empty store with `size` generated books and four backups, then times each flow once, in turn. */
export async function timeLargeFlows(repository: LibraryRepository, size: number): Promise<LargeFlowTimes> {
  const library = await fillWithBackups(repository, size);
  const inside = timeStoreCalls(repository);

  const state = new LibraryStore(() => Promise.resolve(repository));
  await state.refresh();
  const failures: string[] = [];
  const alert = (message: string) => {
    if (!message.startsWith("Import undo finished.")) failures.push(message);
  };
  const backupDependencies = benchBackupDependencies<ImportHistorySummary>(repository, state, alert);
  const services: ImportFlowServices & { clearPendingPlan(): void; confirm(): boolean } = {
    repository,
    refresh: (lists) => state.refresh(undefined, lists),
    reloadBackupLists: () => backupFlows.reloadBackupLists(backupDependencies),
    // As the page's does, it answers the library it read, which the undo then starts from instead of reading it again.
    takeSafetyBackup: (reason, ready, held = repository) => backupFlows.takeSafetyBackup(reason, { ...backupDependencies, repository: held }, ready),
    alert,
    clearPendingPlan: () => {},
    confirm: () => true,
  };
  const checked = async (run: () => Promise<unknown>) => {
    inside.reset();
    const time = await timed(run);
    if (failures.length > 0) throw new Error(failures.join("; "));
    return time;
  };

  const { books, shelves } = state.getSnapshot();
  const plan = buildImportPlan(await parseGoodreadsCsv(new Blob([goodreadsExportOf(library, size)])), books, shelves);
  const importTime = await checked(() => confirmImport(plan, services));
  const calls: Record<string, Record<string, number>> = { import: inside.taken() };
  const [entry] = await listImportHistory(repository);
  const undo = await checked(() => handleUndoImport(entry, services));
  calls.undo = inside.taken();

  const tagged = applyBulkEdit(
    state.getSnapshot().books,
    { ...initialBulkEditChoice, action: "add_tags", tagsText: "large library" },
    new Date().toISOString(),
  );
  const tagAll = await checked(() => handleBulkSave(tagged, { bulkPutBooks: state.bulkPutBooks, refresh: () => state.refresh(), setSelectedIds: () => {} }));
  calls.tagAll = inside.taken();

  const everyBook = state.getSnapshot().books;
  const deleteAll = await checked(() =>
    handleBulkDelete(everyBook, {
      repository,
      takeSafetyBackup: (reason) => backupFlows.takeSafetyBackup(reason, backupDependencies),
      refresh: () => state.refresh(),
      endSelection: () => {},
    }),
  );
  calls.deleteAll = inside.taken();

  const [newest] = await backups.listRecoveryBackups(repository);
  const restore = await checked(() => backupFlows.handleRestoreStoredBackup(newest, backupDependencies));
  calls.restore = inside.taken();
  if (state.getSnapshot().books.length !== everyBook.length)
    throw new Error(`the restore left ${state.getSnapshot().books.length} books, not ${everyBook.length}`);
  return {
    import: importTime,
    undo,
    tagAll,
    deleteAll,
    restore,
    inside: calls,
    written: { import: plan.bookChanges.length, undo: plan.bookChanges.length, tagAll: tagged.length, deleteAll: everyBook.length, restore: newest.bookCount },
  };
}
