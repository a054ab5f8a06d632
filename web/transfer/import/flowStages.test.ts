// The stages a long flow reports while it runs (its safety backup, records written of the total, the
// reload) and the word it ends with.
import { afterEach, expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { newRepository } from "../../test/libraryExportFixtures";
import { currentFlowStage, flowStageText, reportFlowStage, subscribeFlowStage } from "../../data/store/flowProgress";
import { handleUndoImport } from "./importUndo";
import { applyImportPlan, type ImportFlowServices } from "./importApply";
import { listImportHistory, type ImportPlan } from "./importHistory";
import { handleRestoreBackup } from "../backup/recoveryBackupFlows";
import { quietBackupFlow } from "../../test/backupFlowStub";
import { listRecoveryBackups, type RecoveryBackup } from "../backup/recoveryBackup";

afterEach(() => reportFlowStage(undefined));

const importTime = "2026-05-02T08:00:00.000Z";

/** Every stage reported while the flow runs, in words. */
function watchStages() {
  const seen: string[] = [];
  const stop = subscribeFlowStage(() => {
    const stage = currentFlowStage();
    seen.push(stage ? `${stage.flow}: ${flowStageText(stage)}` : "none");
  });
  return { seen, stop };
}

test("an undo of 1,200 imported books says how many records are written of the total, then sums up", async () => {
  const repository = newRepository();
  const books = Array.from({ length: 1200 }, (_, i) => makeBook({ id: `b${i}`, updatedAt: importTime }));
  const plan = {
    source: "goodreads",
    sourceName: "Goodreads",
    bookChanges: books.map((book) => ({ id: book.id, after: book })),
    shelfChanges: [],
    goalChanges: [],
    createdBooks: 1200,
    updatedBooks: 0,
    ambiguousBooks: 0,
    createdShelves: 0,
    warnings: [],
    preview: [],
    total: 1200,
  } as ImportPlan;
  await applyImportPlan(repository, plan, { clock: () => new Date(importTime), newId: () => "entry" });
  const [entry] = await listImportHistory(repository);
  const { seen, stop } = watchStages();
  const alerts: string[] = [];
  const services: ImportFlowServices & { confirm(): boolean } = {
    repository,
    refresh: async () => {},
    reloadBackupLists: async () => {},
    takeSafetyBackup: async () => {},
    alert: (message) => void alerts.push(message),
    confirm: () => true,
  };
  await handleUndoImport(entry, services);
  stop();
  const all = (1200).toLocaleString();
  expect(seen).toEqual([
    "import-undo: Taking a safety backup…",
    `import-undo: Writing records: ${(0).toLocaleString()} of ${all}…`,
    `import-undo: Writing records: ${(500).toLocaleString()} of ${all}…`,
    `import-undo: Writing records: ${(1000).toLocaleString()} of ${all}…`,
    `import-undo: Writing records: ${(1200).toLocaleString()} of ${all}…`,
    "import-undo: Reloading the library…",
    "none",
  ]);
  expect(alerts[0]).toMatch(/^Import undo finished\./);
  expect(await repository.listBooks()).toEqual([]);
});

test("a restore ends with a word of its own, and a failed one with its alert and no stage left", async () => {
  const repository = newRepository();
  await repository.putBook(makeBook({ id: "a" }));
  const alerts: string[] = [];
  const dependencies = quietBackupFlow(repository, { alert: (message) => void alerts.push(message) });
  const backup: RecoveryBackup = {
    format: "leafmark-backup",
    backupVersion: 1,
    createdAt: "2026-05-01T10:00:00.000Z",
    books: [makeBook({ id: "b" })],
    shelves: [],
    goals: [],
  };
  await handleRestoreBackup(backup, dependencies);
  expect(alerts).toEqual([]);
  expect(currentFlowStage()).toEqual({
    flow: "restore",
    stage: "done",
    message: `The backup from ${new Date(backup.createdAt!).toLocaleString()} is restored.`,
  });

  repository.applyWrites = async () => {
    throw new Error("The disk is full.");
  };
  await handleRestoreBackup(backup, dependencies);
  expect(alerts).toEqual(["Could not restore this backup: The disk is full."]);
  expect(currentFlowStage()).toBeUndefined();
  // The failed restore changed nothing; its safety backup, taken first, stays in the list all the same.
  expect(await repository.listBooks()).toEqual([expect.objectContaining({ id: "b" })]);
  expect((await listRecoveryBackups(repository)).map((entry) => entry.reason)).toEqual(["before-restore", "before-restore"]);
});
