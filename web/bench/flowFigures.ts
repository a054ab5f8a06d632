// The many-record flows timed as the page runs them, on a store filled with a generated library and
// four backups: taking a backup, listing the stored backups (what every start does), a 1,500-row
// Goodreads import applied and undone, and restoring the newest backup (safety backup, writes,
// history, the reload of the three lists). Shared by bench/flows.ts (Node) and the desktop window.
import type { LibraryRepository } from "../data/store/libraryRepository";
import { LibraryStore } from "../data/store/libraryState";
import type { Book } from "../data/records/records";
import * as backups from "../transfer/backup/recoveryBackup";
import { handleRestoreBackup, type BackupFlowDependencies } from "../transfer/backup/recoveryBackupFlows";
import { parseGoodreadsCsv } from "../transfer/import/goodreadsCsv";
import { buildImportPlan } from "../transfer/import/importPlan";
import { confirmImport, type ImportFlowServices } from "../transfer/import/importApply";
import { handleUndoImport } from "../transfer/import/importUndo";
import { listImportHistory } from "../transfer/import/importHistory";
import { realisticBooks, realisticGoals, realisticShelves } from "./realisticLibrary";
import { goodreadsExportOf } from "./goodreadsExport";
import { timeStoreCalls } from "./storeCallTimes";

const preferences = { layout: "grid", visibleColumns: ["title", "author"] };

export interface FlowTimes {
  /** JSON.stringify of the library as listed (the floor of the desktop goals). */
  stringify: number;
  /** JSON.parse of one backup's text (the floor of listing). */
  parseOne: number;
  list: number;
  create: number;
  apply: number;
  undo: number;
  restore: number;
  /** Per flow, the milliseconds spent inside each store call it made (calls run side by side both count). */
  inside: Record<string, Record<string, number>>;
  /** The records the import and the restore write, for floors of plain writes. */
  imported: Book[];
  restored: Book[];
}

export async function timed(run: () => Promise<unknown>): Promise<number> {
  (globalThis as { gc?: () => void }).gc?.();
  const start = performance.now();
  await run();
  return performance.now() - start;
}

/** The newest stored backup, whole: the listed entry itself in the earlier form, else read from its record. */
async function newestBackup(repository: LibraryRepository): Promise<backups.RecoveryBackup> {
  const [entry] = (await backups.listRecoveryBackups(repository)) as unknown[];
  const read = (backups as unknown as { readRecoveryBackup?: (r: LibraryRepository, e: unknown) => Promise<backups.RecoveryBackup> }).readRecoveryBackup;
  return read ? read(repository, entry) : (entry as backups.RecoveryBackup);
}

function flowServices(repository: LibraryRepository, state: LibraryStore): ImportFlowServices & { clearPendingPlan(): void; confirm(): boolean } {
  return {
    repository,
    // The page's own library state, which reads the library again or takes the lists a flow left.
    refresh: (lists) => state.refresh(undefined, lists),
    reloadBackupLists: async () => void (await Promise.all([backups.listRecoveryBackups(repository), listImportHistory(repository)])),
    // As the page's does, it answers the library it read, which the undo then starts from instead of reading it again.
    takeSafetyBackup: (reason, _ready, held = repository) => backups.createRecoveryBackup(held, "1.0.3", reason, preferences),
    alert: (message) => {
      if (!message.startsWith("Import undo finished.")) throw new Error(message);
    },
    clearPendingPlan: () => {},
    confirm: () => true,
  };
}

/** The backup flows' dependencies as the page gives them, over a library state of the repository; nothing shown. */
export function benchBackupDependencies<I>(repository: LibraryRepository, state: LibraryStore, alert: (message: string) => void): BackupFlowDependencies<I> {
  return {
    repository,
    preferences: { current: () => preferences, setLayout: () => {}, setVisibleColumns: () => {} },
    refreshLibrary: (held, lists) => state.refresh(held, lists),
    listImportHistory: listImportHistory as unknown as (repository: LibraryRepository) => Promise<I[]>,
    setBackupLists: () => {},
    confirm: () => true,
    alert,
    appVersion: "1.0.3",
  };
}

/** Fills the empty store with `size` generated books, their shelves and goals, and four backups; answers the books. */
export async function fillWithBackups(repository: LibraryRepository, size: number): Promise<Book[]> {
  const library = realisticBooks(size);
  await repository.bulkPutShelves(realisticShelves());
  await repository.bulkPutGoals(realisticGoals());
  await repository.bulkPutBooks(library);
  for (let i = 0; i < 4; i += 1) await backups.createRecoveryBackup(repository, "1.0.3", "automatic", preferences);
  return library;
}

/** Fills the empty store with `size` generated books and four backups, then times each flow once. */
export async function timeFlows(repository: LibraryRepository, size: number): Promise<FlowTimes> {
  const library = await fillWithBackups(repository, size);

  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  const stringify = await timed(async () => JSON.stringify({ books, shelves, goals }));
  const text = JSON.stringify(await newestBackup(repository));
  const parseOne = await timed(async () => JSON.parse(text));
  const list = await timed(() => backups.listRecoveryBackups(repository));
  const calls = timeStoreCalls(repository);
  const inside: Record<string, Record<string, number>> = {};
  const flow = async (name: string, run: () => Promise<unknown>) => {
    calls.reset();
    const time = await timed(run);
    inside[name] = calls.taken();
    return time;
  };
  const create = await flow("create", () => backups.createRecoveryBackup(repository, "1.0.3", "manual", preferences));

  const state = new LibraryStore(async () => repository);
  await state.refresh();
  const services = flowServices(repository, state);
  const restoreDependencies = benchBackupDependencies(repository, state, (message) => {
    throw new Error(message);
  });

  const plan = buildImportPlan(await parseGoodreadsCsv(new Blob([goodreadsExportOf(library, 1_500)])), books, shelves);
  const apply = await flow("apply", () => confirmImport(plan, services));
  const [entry] = await listImportHistory(repository);
  const undo = await flow("undo", () => handleUndoImport(entry, services));

  const newest = await newestBackup(repository);
  const restore = await flow("restore", () => handleRestoreBackup(newest, restoreDependencies));
  return {
    stringify,
    parseOne,
    list,
    create,
    apply,
    undo,
    restore,
    inside,
    imported: plan.bookChanges.map((change) => change.after),
    restored: newest.books as Book[],
  };
}
