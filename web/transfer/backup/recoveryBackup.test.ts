import { expect, test } from "vitest";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import {
  backupReasonLabel,
  createRecoveryBackup,
  deleteRecoveryBackup,
  isRecoveryBackup,
  lastAutomaticBackupDateKey,
  listRecoveryBackups,
  localBackupsKey,
  runDailyBackup,
  type RecoveryBackup,
} from "./recoveryBackup";
import {
  applyBackupPreferences,
  handleRestoreBackup,
  handleRestoreBackupFile,
  takeSafetyBackup,
  type BackupFlowDependencies,
  type PreferenceControls,
} from "./recoveryBackupFlows";
import { buildLibraryExport } from "./libraryExport";
import { backupIndexKey } from "./storedBackups";
import { newRepository, settableClock, textFile } from "../../test/libraryExportFixtures";

const preferences = { layout: "grid", visibleColumns: ["title", "author"] };

function preferenceControls(start = preferences) {
  const state = { layout: start.layout, visibleColumns: [...start.visibleColumns] };
  const controls: PreferenceControls = {
    current: () => ({ ...state }),
    setLayout: (layout) => void (state.layout = layout),
    setVisibleColumns: (columns) => void (state.visibleColumns = columns),
  };
  return { state, controls };
}

function flowDependencies(repository: LibraryRepository, answer = true) {
  const calls = { alerts: [] as string[], questions: [] as string[], refreshed: 0, synced: 0 };
  const { state, controls } = preferenceControls();
  const dependencies: BackupFlowDependencies = {
    repository,
    preferences: controls,
    refreshLibrary: async () => void (calls.refreshed += 1),
    listImportHistory: async () => [],
    setBackupLists: () => {},
    confirm: (question) => (calls.questions.push(question), answer),
    alert: (message) => void calls.alerts.push(message),
    startSync: () => void (calls.synced += 1),
    clock: settableClock("2024-05-01T12:00:00.000Z").clock,
  };
  return { calls, dependencies, preferenceState: state };
}

async function seedLibrary(repository: LibraryRepository) {
  await repository.bulkPutShelves([makeShelf({ id: "s1", name: "One", order: 0 }), makeShelf({ id: "s2", name: "Two", order: 1 })]);
  await repository.bulkPutGoals([makeGoal({ id: "g1" }), makeGoal({ id: "g2", name: "Second" })]);
  await repository.bulkPutBooks([makeBook({ id: "a", title: "Alpha", shelfIds: ["s1", "s2"] }), makeBook({ id: "b", title: "Beta" })]);
}

const backupOf = (fields: Partial<RecoveryBackup>): RecoveryBackup => ({
  format: "leafmark-backup",
  backupVersion: 1,
  appVersion: "1.0.3",
  createdAt: "2024-04-01T08:00:00.000Z",
  reason: "manual",
  books: [],
  shelves: [],
  goals: [],
  ...fields,
});

test.each([
  ["a complete backup", backupOf({}), true],
  ["only the required members", { format: "leafmark-backup", backupVersion: 1, books: [], shelves: [], goals: [] }, true],
  ["backupVersion as text", { ...backupOf({}), backupVersion: "1" }, false],
  ["goals missing", { format: "leafmark-backup", backupVersion: 1, books: [], shelves: [] }, false],
  ["an export file", buildLibraryExport([], { shelves: [], goals: [] }, true, "2024-01-01T00:00:00.000Z"), false],
  ["null", null, false],
])("isRecoveryBackup: %s", (_case, value, valid) => {
  expect(isRecoveryBackup(value)).toBe(valid);
});

test.each([
  ["automatic", "Daily safety backup"],
  ["before-bulk-delete", "Before bulk delete"],
  ["something-else", "Manual backup"],
  ["constructor", "Manual backup"],
])("the reason %s reads %s", (reason, label) => {
  expect(backupReasonLabel(reason)).toBe(label);
});

test("a backup leaves the device-only cover copy behind and stores the newest first", async () => {
  const repository = newRepository();
  await repository.putBook(makeBook({ id: "a", cachedCoverDataUrl: "data:image/png;base64,AA", coverUrl: "data:image/png;base64,BB" }));
  const clock = settableClock("2024-05-01T12:00:00.000Z");
  await createRecoveryBackup(repository, "1.0.3", "manual", preferences, clock.clock);
  clock.set("2024-05-01T12:00:01.000Z");
  const backup = await createRecoveryBackup(repository, "1.0.3", "before-import", preferences, clock.clock);

  expect(Object.keys(backup)).toEqual(["format", "backupVersion", "appVersion", "createdAt", "reason", "books", "shelves", "goals", "preferences"]);
  expect(backup.books[0]).not.toHaveProperty("cachedCoverDataUrl");
  expect(backup.books[0].coverUrl).toBe("data:image/png;base64,BB");
  expect((await listRecoveryBackups(repository)).map((entry) => entry.reason)).toEqual(["before-import", "manual"]);
});

test("seven overlapping writers leave the five newest backups and lose none of them to a race", async () => {
  const repository = newRepository();
  await repository.setMeta(localBackupsKey, JSON.stringify([{ not: "a backup" }]));
  const times = Array.from({ length: 7 }, (_, i) => `2024-05-01T12:00:0${i}.000Z`);
  const backups = await Promise.all(times.map((time) => createRecoveryBackup(repository, "1.0.3", "manual", preferences, () => new Date(time))));
  const stored = (await listRecoveryBackups(repository)).map((backup) => backup.createdAt);
  expect(stored).toHaveLength(5);
  expect(new Set(stored).size).toBe(5);
  expect(stored.every((createdAt) => backups.some((backup) => backup.createdAt === createdAt))).toBe(true);
  expect(JSON.parse((await repository.getMeta(backupIndexKey))!)).toHaveLength(5);
});

test("deleting a backup removes every entry taken at the same moment and keeps the rest", async () => {
  const repository = newRepository();
  const at = (time: string) => () => new Date(time);
  for (const time of ["2024-05-01T10:00:00.000Z", "2024-05-01T11:00:00.000Z", "2024-05-01T11:00:00.000Z"]) {
    await createRecoveryBackup(repository, "1.0.3", "manual", preferences, at(time));
  }
  await deleteRecoveryBackup(repository, "2024-05-01T11:00:00.000Z");
  expect((await listRecoveryBackups(repository)).map((backup) => backup.createdAt)).toEqual(["2024-05-01T10:00:00.000Z"]);
});

test("the daily backup runs once per UTC day, never for an empty library, and retries after an empty start", async () => {
  const repository = newRepository();
  const clock = settableClock("2024-05-01T22:30:00.000Z");
  const run = () => runDailyBackup(repository, "1.0.3", preferences, clock.clock);

  expect(await run()).toBe(false);
  expect(await repository.getMeta(lastAutomaticBackupDateKey)).toBeUndefined();

  await repository.putBook(makeBook({ id: "a" }));
  // Two triggers at once (a double-run effect) share one backup.
  expect(await Promise.all([run(), run()])).toEqual([true, true]);
  expect(await run()).toBe(false);
  expect(await repository.getMeta(lastAutomaticBackupDateKey)).toBe("2024-05-01");

  // One hour later it is the next UTC day, whatever the local date says.
  clock.set("2024-05-01T23:59:59.999Z");
  expect(await run()).toBe(false);
  clock.set("2024-05-02T00:00:00.000Z");
  expect(await run()).toBe(true);
  const stored = await listRecoveryBackups(repository);
  expect(stored.map((backup) => [backup.reason, backup.createdAt])).toEqual([
    ["automatic", "2024-05-02T00:00:00.000Z"],
    ["automatic", "2024-05-01T22:30:00.000Z"],
  ]);
});

test("a restore deletes what the backup lacks with tombstones and puts the rest with a new updatedAt", async () => {
  const repository = newRepository();
  await seedLibrary(repository);
  const { calls, dependencies, preferenceState } = flowDependencies(repository);
  const backup = backupOf({
    books: [makeBook({ id: "a", title: "Alpha restored", shelfIds: ["s1"], cachedCoverDataUrl: "data:x" }), { title: "no id" } as never],
    shelves: [makeShelf({ id: "s1", name: "One" })],
    goals: [makeGoal({ id: "g1" })],
    preferences: { layout: "table", visibleColumns: ["author", "nonsense", "rating"] },
  });

  await handleRestoreBackup(backup, dependencies);

  expect(calls.alerts).toEqual([]);
  expect(calls.questions[0]).toMatch(/^Restore the backup from .+\? Unlike Import, Restore replaces the current local library with the snapshot\./);
  const books = await repository.listBooks();
  expect(books).toEqual([expect.objectContaining({ id: "a", title: "Alpha restored", shelfIds: ["s1"], updatedAt: "2024-05-01T12:00:00.000Z" })]);
  expect(books[0]).not.toHaveProperty("cachedCoverDataUrl");
  expect((await repository.listTombstones()).map((t) => t.id)).toEqual(["b"]);
  expect((await repository.listShelfTombstones()).map((t) => t.id)).toEqual(["s2"]);
  expect((await repository.listGoalTombstones()).map((t) => t.id)).toEqual(["g2"]);
  expect((await listRecoveryBackups(repository)).map((entry) => [entry.reason, entry.bookCount])).toEqual([["before-restore", 2]]);
  expect(preferenceState).toEqual({ layout: "table", visibleColumns: ["title", "author", "rating"] });
  expect(calls).toMatchObject({ refreshed: 1, synced: 1 });
});

test("a backup with no books restores to an empty library, every previous book leaving a tombstone", async () => {
  const repository = newRepository();
  await seedLibrary(repository);
  const { dependencies, preferenceState } = flowDependencies(repository);
  await handleRestoreBackup(backupOf({}), dependencies);
  expect(await repository.listBooks()).toEqual([]);
  expect((await repository.listTombstones()).map((t) => t.id).sort()).toEqual(["a", "b"]);
  expect(preferenceState).toEqual(preferences);
});

test("a backup that swaps two shelves' names restores in the browser store, books keeping their shelves", async () => {
  const repository = newRepository();
  await repository.bulkPutShelves([makeShelf({ id: "s1", name: "Fiction", order: 0 }), makeShelf({ id: "s2", name: "History", order: 1 })]);
  await repository.putBook(makeBook({ id: "a", shelfIds: ["s1", "s2"] }));
  const { dependencies } = flowDependencies(repository);
  const backup = backupOf({
    books: [makeBook({ id: "a", shelfIds: ["s1", "s2"] })],
    shelves: [makeShelf({ id: "s1", name: "History", order: 0 }), makeShelf({ id: "s2", name: "Fiction", order: 1 })],
  });
  await handleRestoreBackup(backup, dependencies);
  expect((await repository.listShelves()).map((shelf) => [shelf.id, shelf.name])).toEqual([
    ["s1", "History"],
    ["s2", "Fiction"],
  ]);
  expect((await repository.getBook("a"))!.shelfIds).toEqual(["s1", "s2"]);
  expect(await repository.listShelfTombstones()).toEqual([]);
});

class FailingMetaRepository extends IndexedDbRepository {
  override async setMeta(): Promise<void> {
    throw new Error("The disk is full.");
  }
}

test("a failed safety backup stops the restore before anything changes", async () => {
  const repository = new FailingMetaRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await seedLibrary(repository);
  const { calls, dependencies } = flowDependencies(repository);

  await handleRestoreBackup(backupOf({}), dependencies);

  expect(calls.alerts).toEqual(["Could not restore this backup: The disk is full."]);
  expect((await repository.listBooks()).map((book) => book.id).sort()).toEqual(["a", "b"]);
  expect(await repository.listTombstones()).toEqual([]);
  expect(await repository.listShelfTombstones()).toEqual([]);
  expect(calls).toMatchObject({ refreshed: 0, synced: 0 });
});

test("no safety backup is taken of an empty library, decided from the store itself", async () => {
  const repository = newRepository();
  const { dependencies } = flowDependencies(repository);
  expect(await takeSafetyBackup("before-merge", dependencies)).toBeUndefined();
  await repository.putBook(makeBook());
  expect((await takeSafetyBackup("before-merge", dependencies))?.reason).toBe("before-merge");
});

test.each([
  ["text that is not JSON", "{", /^Could not restore this backup: This file is not valid JSON\.$/],
  [
    "an export file",
    JSON.stringify(buildLibraryExport([], { shelves: [], goals: [] }, true, "2024-01-01T00:00:00.000Z")),
    /^Could not restore this backup: This file is not a Leafmark recovery backup\.$/,
  ],
])("a chosen file with %s is refused before anything is asked", async (_case, text, message) => {
  const repository = newRepository();
  await seedLibrary(repository);
  const { calls, dependencies } = flowDependencies(repository);
  await handleRestoreBackupFile(textFile(text), dependencies);
  expect(calls.questions).toEqual([]);
  expect(calls.alerts[0]).toMatch(message);
  expect(await repository.listBooks()).toHaveLength(2);
});

test("a declined question changes nothing", async () => {
  const repository = newRepository();
  await seedLibrary(repository);
  const { calls, dependencies } = flowDependencies(repository, false);
  await handleRestoreBackupFile(textFile(JSON.stringify(backupOf({}))), dependencies);
  expect(calls.questions).toHaveLength(1);
  expect(await repository.listBooks()).toHaveLength(2);
  expect(await listRecoveryBackups(repository)).toEqual([]);
});

test.each([
  [
    "unknown columns dropped, title put first",
    { layout: "table", visibleColumns: ["rating", "bogus"] },
    { layout: "table", visibleColumns: ["title", "rating"] },
  ],
  ["a layout that is neither grid nor table is ignored", { layout: "carousel", visibleColumns: ["title"] }, { layout: "grid", visibleColumns: ["title"] }],
  ["no preferences leave both as they are", undefined, preferences],
])("backup preferences: %s", (_case, saved, expected) => {
  const { state, controls } = preferenceControls();
  applyBackupPreferences(backupOf({ preferences: saved }), controls);
  expect(state).toEqual(expected);
});
