import { describe, expect, test, vi } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { LibraryStore } from "../../data/store/libraryState";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import type { Book } from "../../data/records/records";
import { listRecoveryBackups, readRecoveryBackup } from "../../transfer/backup/recoveryBackup";
import { takeSafetyBackup, type BackupFlowDependencies } from "../../transfer/backup/recoveryBackupFlows";
import { makeBook } from "../../test/fixtures";
import { handleBulkDelete, handleBulkSave } from "./bulkEditFlows";
import { failingOnSecondDelete } from "../../test/failingStore";

const books = [makeBook({ id: "a" }), makeBook({ id: "b" }), makeBook({ id: "c" })];

async function libraryWith(stored: Book[]) {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.bulkPutBooks(stored);
  const state = new LibraryStore(async () => repository);
  await state.refresh();
  return { repository, state };
}

describe("bulk save", () => {
  test("writes the books through the library state, selects exactly them and starts a sync", async () => {
    const { repository, state } = await libraryWith(books);
    const steps: string[] = [];
    const edited = [
      { ...books[0], status: "read" },
      { ...books[2], status: "read" },
    ];
    await handleBulkSave(edited, {
      bulkPutBooks: state.bulkPutBooks,
      refresh: () => state.refresh(),
      setSelectedIds: (ids) => steps.push(`select ${[...ids].join(",")}`),
      startSync: () => steps.push("sync"),
    });
    expect(steps).toEqual(["select a,c", "sync"]);
    expect((await repository.listBooks()).map((book) => book.status)).toEqual(["read", "not_started", "read"]);
    expect(state.getSnapshot().books.map((book) => book.status)).toEqual(["read", "not_started", "read"]);
  });

  test("a failed write keeps the selection and reloads the shown list from the store", async () => {
    const { repository, state } = await libraryWith(books);
    const steps: string[] = [];
    const written = { ...books[0], status: "read" };
    // The store took the first book before it failed.
    const failing = async () => {
      await repository.putBook(written);
      throw new Error("Disk full");
    };
    await expect(
      handleBulkSave([written, { ...books[1], status: "read" }], {
        bulkPutBooks: failing,
        refresh: async () => {
          steps.push("refresh");
          await state.refresh();
        },
        setSelectedIds: () => steps.push("select"),
        startSync: () => steps.push("sync"),
      }),
    ).rejects.toThrow("Disk full");
    expect(steps).toEqual(["refresh"]);
    expect(state.getSnapshot().books.map((book) => book.status)).toEqual(["read", "not_started", "not_started"]);
  });

  test("a reload that fails as well still reports the write's own failure", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await expect(
      handleBulkSave(books, {
        bulkPutBooks: () => Promise.reject(new Error("Disk full")),
        refresh: () => Promise.reject(new Error("Store closed")),
        setSelectedIds: () => undefined,
      }),
    ).rejects.toThrow("Disk full");
    expect(errors).toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe("bulk delete", () => {
  function backupDependencies(repository: IndexedDbRepository): BackupFlowDependencies {
    return {
      repository,
      preferences: { current: () => ({ layout: "table", visibleColumns: ["title"] }), setLayout: () => undefined, setVisibleColumns: () => undefined },
      refreshLibrary: async () => undefined,
      listImportHistory: async () => [],
      setBackupLists: () => undefined,
      confirm: () => true,
      alert: () => undefined,
    };
  }

  test("backs the whole library up first, deletes each book with a tombstone, reloads, ends the selection, syncs", async () => {
    const { repository, state } = await libraryWith(books);
    const steps: string[] = [];
    await handleBulkDelete([books[2], books[0]], {
      repository,
      takeSafetyBackup: async (reason) => {
        steps.push(`backup ${reason}`);
        return takeSafetyBackup(reason, backupDependencies(repository));
      },
      refresh: async () => {
        steps.push("refresh");
        await state.refresh();
      },
      endSelection: () => steps.push("end selection"),
      startSync: () => steps.push("sync"),
    });
    expect(steps).toEqual(["backup before-bulk-delete", "refresh", "end selection", "sync"]);
    const backup = await readRecoveryBackup(repository, (await listRecoveryBackups(repository))[0]);
    expect(backup).toMatchObject({ reason: "before-bulk-delete", preferences: { layout: "table", visibleColumns: ["title"] } });
    expect(backup.books.map((book) => book.id)).toEqual(["a", "b", "c"]);
    expect((await repository.listTombstones()).map((tombstone) => tombstone.id).sort()).toEqual(["a", "c"]);
    expect(state.getSnapshot().books.map((book) => book.id)).toEqual(["b"]);
  });

  test.each<[string, () => Promise<unknown>]>([
    ["a failing safety backup", () => Promise.reject(new Error("Disk full"))],
    ["another destructive flow still running", () => Promise.resolve()],
  ])("%s changes nothing", async (name, backup) => {
    const { repository, state } = await libraryWith(books);
    let release!: () => void;
    const running = name.startsWith("another") ? runDestructiveFlow("restore", () => new Promise<void>((resolve) => (release = resolve))) : undefined;
    const steps: string[] = [];
    await expect(
      handleBulkDelete(books, {
        repository,
        takeSafetyBackup: backup,
        refresh: async () => void steps.push("refresh"),
        endSelection: () => steps.push("end selection"),
        startSync: () => steps.push("sync"),
      }),
    ).rejects.toThrow();
    release?.();
    await running;
    expect(steps).toEqual([]);
    expect(await repository.listBooks()).toEqual(books);
    expect(await repository.listTombstones()).toEqual([]);
    expect(state.getSnapshot().books).toEqual(books);
  });

  test("a delete failing on the second book reloads the shown list from the store and keeps the selection", async () => {
    const { repository, state } = await libraryWith(books);
    const steps: string[] = [];
    const flaky = failingOnSecondDelete(repository);
    await expect(
      handleBulkDelete(books, {
        repository: flaky,
        takeSafetyBackup: async () => undefined,
        refresh: async () => {
          steps.push("refresh");
          await state.refresh();
        },
        endSelection: () => steps.push("end selection"),
        startSync: () => steps.push("sync"),
      }),
    ).rejects.toThrow("The store went away.");
    expect(steps).toEqual(["refresh"]);
    expect((await repository.listBooks()).map((book) => book.id)).toEqual(["b", "c"]);
    expect(state.getSnapshot().books.map((book) => book.id)).toEqual(["b", "c"]);
    expect((await repository.listTombstones()).map((tombstone) => tombstone.id)).toEqual(["a"]);
  });
});
