import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { isDestructiveFlowRunning } from "../../data/store/destructiveFlow";
import { normalizeBook, type Book, type Shelf } from "../../data/records/records";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { confirmImport, type SafetyBackupReason } from "./importApply";
import { importNoLongerStoredMessage, listImportHistory, readImportHistoryEntry, recordImportHistory, type ImportPlan } from "./importHistory";
import { prepareImport } from "./importPlanFlow";
import { handleUndoImport } from "./importUndo";
import type { ChosenFile } from "./importBatch";
import { takeSafetyBackup } from "../backup/recoveryBackupFlows";
import { listRecoveryBackups } from "../backup/recoveryBackup";
import { quietBackupFlow } from "../../test/backupFlowStub";

const old = "2025-01-01T00:00:00.000Z";
const importTime = "2026-05-02T08:00:00.000Z";
const editTime = "2026-05-03T09:00:00.000Z";
const undoTime = "2026-05-04T10:00:00.000Z";

const goodreadsFile = new Blob([readFileSync(new URL("../../test/importFiles/goodreads-24-columns.csv", import.meta.url), "utf8")]);

const libraryBooks: Book[] = [
  makeBook({ id: "lib-war", title: "Война и мир", author: "Лев Толстой", status: "read", updatedAt: old }),
  makeBook({ id: "lib-anna", title: "Анна Каренина", author: "Лев Толстой", updatedAt: old }),
  makeBook({ id: "twin-a", title: "Harbor", author: "Someone", isbn: "9781401249007", shelfIds: ["scifi"], updatedAt: old }),
  makeBook({ id: "twin-b", title: "Harbor copy", author: "Someone Else", isbn: "9781401249007", updatedAt: old }),
];
const libraryShelves: Shelf[] = [
  makeShelf({ id: "scifi", name: "Sci-Fi", kind: "manual", order: 0 }),
  makeShelf({ id: "smart-fav", name: "Favourites", kind: "smart", order: 1, match: "any", ruleGroups: [] }),
];

/** A seeded browser store and root-view services that note what they were asked to do. */
async function setUp(options: { backupFails?: boolean; confirmAnswer?: boolean } = {}) {
  let now = importTime;
  const clock = () => new Date(now);
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock });
  await repository.bulkPutBooks(libraryBooks);
  await repository.bulkPutShelves(libraryShelves);
  await repository.putGoal(makeGoal());
  let next = 0;
  const calls: string[] = [];
  const alerts: string[] = [];
  const confirms: string[] = [];
  const root = { pending: undefined as ImportPlan | undefined };
  const services = {
    repository: repository as LibraryRepository | undefined,
    clock,
    newId: () => `new-${(next += 1)}`,
    refresh: async () => void calls.push("refresh"),
    reloadBackupLists: async () => void calls.push("reloadBackupLists"),
    takeSafetyBackup: async (reason: SafetyBackupReason, ready?: Promise<unknown>, held: LibraryRepository = repository) => {
      calls.push(reason);
      if (options.backupFails) throw new Error("The safety backup could not be stored.");
      return takeSafetyBackup(reason, quietBackupFlow(held, { clock }), ready);
    },
    startSync: () => void calls.push("sync"),
    alert: (message: string) => void alerts.push(message),
    confirm: (message: string) => (confirms.push(message), options.confirmAnswer ?? true),
    setPendingPlan: (plan: ImportPlan) => void (root.pending = plan),
    clearPendingPlan: () => void (root.pending = undefined),
  };
  const snapshot = async () => ({
    books: await repository.listBooks(),
    shelves: await repository.listShelves(),
    goals: await repository.listGoals(),
    tombstones: await repository.listTombstones(),
    shelfTombstones: await repository.listShelfTombstones(),
    history: await listImportHistory(repository),
    backups: await listRecoveryBackups(repository),
  });
  return { repository, services, root, calls, alerts, confirms, snapshot, setNow: (time: string) => void (now = time) };
}

const byId = (books: Book[]) => [...books].sort((a, b) => (a.id < b.id ? -1 : 1));
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("applying and undoing an import", () => {
  test("undo after apply restores the library, leaving a record edited after the import alone", async () => {
    const { repository, services, root, calls, alerts, confirms, snapshot, setNow } = await setUp();
    const before = await snapshot();

    await prepareImport(goodreadsFile, "goodreads", services);
    expect(root.pending).toMatchObject({ createdBooks: 2, updatedBooks: 1, ambiguousBooks: 1, createdShelves: 2 });
    const entry = await confirmImport(root.pending, services);
    await settle();
    expect(root.pending).toBeUndefined();
    expect(calls).toEqual(["before-import", "refresh", "reloadBackupLists", "sync"]);
    const applied = await snapshot();
    expect(applied.books).toHaveLength(6);
    expect(applied.shelves.map((shelf) => shelf.name)).toEqual(["Sci-Fi", "Favourites", "abandoned", "favourites (Imported)"]);
    expect(applied.history.map((item) => item.id)).toEqual([entry?.id]);
    expect(await readImportHistoryEntry(repository, applied.history[0])).toEqual(entry);
    expect(entry).toMatchObject({ sourceName: "Goodreads", createdAt: importTime, createdBooks: 2, updatedBooks: 1 });
    expect(Object.keys(entry ?? {})).toEqual([
      "id",
      "source",
      "sourceName",
      "createdAt",
      "bookChanges",
      "shelfChanges",
      "goalChanges",
      "createdBooks",
      "updatedBooks",
      "ambiguousBooks",
      "createdShelves",
      "warnings",
    ]);

    setNow(editTime);
    const collected = applied.books.find((book) => book.title.startsWith("Collected Stories")) as Book;
    const edited = { ...collected, rating: 5, updatedAt: editTime };
    await repository.putBook(edited);

    setNow(undoTime);
    calls.length = 0;
    const result = await handleUndoImport(applied.history[0], services);
    await settle();
    expect(confirms).toEqual([`Undo the Goodreads import from ${new Date(importTime).toLocaleString()}? Records you edited after the import will be skipped.`]);
    expect(calls).toEqual(["before-import-undo", "refresh", "reloadBackupLists", "sync"]);
    expect(result).toMatchObject({ restored: 1, removed: 3, skipped: 1 });
    expect(alerts).toEqual([
      "Import undo finished.\n\n1 book and 2 shelves removed\n1 book restored to the version before the import\n1 book left untouched, changed since the import",
    ]);

    const undone = await snapshot();
    const expected = before.books.map((book) => (book.id === "lib-war" ? { ...book, updatedAt: undoTime } : book));
    expect(byId(undone.books)).toEqual(byId([...expected, normalizeBook(edited)]));
    expect(undone.shelves).toEqual(before.shelves);
    expect(undone.goals).toEqual(before.goals);
    const ambiguousId = entry!.bookChanges[0].id;
    expect(undone.tombstones).toEqual([{ id: ambiguousId, deletedAt: undoTime }]);
    expect(undone.shelfTombstones.map((tombstone) => tombstone.id).sort()).toEqual(entry!.shelfChanges.map((change) => change.id).sort());
    expect(undone.history).toEqual([]);
  });

  test("a failing safety backup stops the apply with nothing changed and the preview still open", async () => {
    const { services, root, calls, alerts, snapshot } = await setUp({ backupFails: true });
    const before = await snapshot();
    await prepareImport(goodreadsFile, "goodreads", services);
    const plan = root.pending;

    expect(await confirmImport(plan, services)).toBeUndefined();
    await settle();
    expect(calls).toEqual(["before-import"]);
    expect(alerts).toEqual(["The safety backup could not be stored."]);
    expect(root.pending).toBe(plan);
    expect(isDestructiveFlowRunning()).toBe(false);
    expect(await snapshot()).toEqual(before);
  });

  test("a failing write records nothing and leaves the plan pending; the browser store keeps none of the change, its safety backup neither", async () => {
    const { repository, services, root, calls, alerts, snapshot } = await setUp();
    await prepareImport(goodreadsFile, "goodreads", services);
    const plan = root.pending;
    const before = await snapshot();
    repository.bulkPutBooks = async () => {
      throw new Error("The disk is full.");
    };
    expect(await confirmImport(plan, services)).toBeUndefined();
    // The Tools view's lists are read again, as the backup they showed went with the change.
    expect(calls).toEqual(["before-import", "refresh", "reloadBackupLists"]);
    expect(alerts).toEqual(["The disk is full."]);
    expect(root.pending).toBe(plan);
    expect(await snapshot()).toEqual(before);
  });

  test("a failing undo keeps the entry in the history and shows no summary", async () => {
    const { repository, services, root, alerts, snapshot } = await setUp();
    await prepareImport(goodreadsFile, "goodreads", services);
    const entry = await confirmImport(root.pending, services);
    repository.deleteShelves = async () => {
      throw new Error("The store went away.");
    };
    expect(await handleUndoImport((await listImportHistory(repository))[0], services)).toBeUndefined();
    expect(alerts).toEqual(["The store went away."]);
    expect((await snapshot()).history.map((item) => item.id)).toEqual([entry?.id]);
  });

  test("an undo of an import no longer stored says so and changes nothing, its safety backup not even stored", async () => {
    const { repository, services, root, calls, alerts, snapshot } = await setUp();
    await prepareImport(goodreadsFile, "goodreads", services);
    await confirmImport(root.pending, services);
    const [listed] = await listImportHistory(repository);
    for (let i = 0; i < 8; i += 1) await recordImportHistory(repository, { ...(await readImportHistoryEntry(repository, listed)), id: `later-${i}` });
    const applied = await snapshot();
    calls.length = 0;
    expect(await handleUndoImport(listed, services)).toBeUndefined();
    expect(calls).toEqual(["before-import-undo"]);
    expect(alerts).toEqual([importNoLongerStoredMessage]);
    expect(isDestructiveFlowRunning()).toBe(false);
    expect(await snapshot()).toEqual(applied);
  });

  test("declining the undo question changes nothing", async () => {
    const { services, root, calls, snapshot } = await setUp({ confirmAnswer: false });
    await prepareImport(goodreadsFile, "goodreads", services);
    await confirmImport(root.pending, services);
    const applied = await snapshot();
    calls.length = 0;
    expect(await handleUndoImport(applied.history[0], services)).toBeUndefined();
    expect(calls).toEqual([]);
    expect(await snapshot()).toEqual(applied);
  });
});

describe("preparing an import", () => {
  const file = (text: string): ChosenFile => ({ text: async () => text });
  test.each<[string, "goodreads" | "librarything", ChosenFile, boolean, string]>([
    [
      "no open repository",
      "goodreads",
      goodreadsFile,
      false,
      "Could not import this Goodreads file: Your local library is still opening. Try again in a moment.",
    ],
    ["an empty CSV", "goodreads", file(""), true, "Could not import this Goodreads file: The Goodreads CSV did not contain any rows."],
    [
      "a list instead of a LibraryThing export",
      "librarything",
      file("[]"),
      true,
      "Could not import this LibraryThing file: This does not look like a LibraryThing JSON export.",
    ],
    [
      "a failure without a message",
      "librarything",
      { text: () => Promise.reject(new Error("")) },
      true,
      "Could not import this LibraryThing file: unknown error",
    ],
  ])("%s is alerted and sets no plan", async (_, kind, chosen, withRepository, message) => {
    const { services, root, alerts } = await setUp();
    if (!withRepository) services.repository = undefined;
    expect(await prepareImport(chosen, kind, services)).toBeUndefined();
    expect(alerts).toEqual([message]);
    expect(root.pending).toBeUndefined();
  });
});
