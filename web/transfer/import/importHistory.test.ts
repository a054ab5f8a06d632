import { describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { importHistoryKey, listImportHistory, maxImportHistory, recordImportHistory, removeImportHistoryEntry, type ImportHistoryEntry } from "./importHistory";

const openRepository = () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });

const entry = (id: string): ImportHistoryEntry => ({
  id,
  source: "goodreads",
  sourceName: "Goodreads",
  createdAt: "2026-05-02T08:00:00.000Z",
  bookChanges: [],
  shelfChanges: [],
  goalChanges: [],
  createdBooks: 0,
  updatedBooks: 0,
  ambiguousBooks: 0,
  createdShelves: 0,
  warnings: [],
});

const ids = async (repository: IndexedDbRepository) => (await listImportHistory(repository)).map((item) => item.id);

describe("the import history", () => {
  test("overlapping writers keep the newest eight, newest first, without losing one", async () => {
    const repository = openRepository();
    await recordImportHistory(repository, entry("e0"));
    await Promise.all([
      ...Array.from({ length: 10 }, (_, index) => recordImportHistory(repository, entry(`e${index + 1}`))),
      removeImportHistoryEntry(repository, "e0"),
    ]);
    expect(maxImportHistory).toBe(8);
    expect(await ids(repository)).toEqual(["e10", "e9", "e8", "e7", "e6", "e5", "e4", "e3"]);
  });

  test("recording an entry again moves it first instead of keeping two", async () => {
    const repository = openRepository();
    for (const id of ["a", "b", "a"]) await recordImportHistory(repository, entry(id));
    expect(await ids(repository)).toEqual(["a", "b"]);
  });

  test.each(["not json", '{"id":"x"}', '[1, null, {"no":"id"}]'])("the stored text %j reads as empty and is replaced by the next import", async (text) => {
    const repository = openRepository();
    await repository.setMeta(importHistoryKey, text);
    expect(await listImportHistory(repository)).toEqual([]);
    await recordImportHistory(repository, entry("fresh"));
    expect(JSON.parse((await repository.getMeta(importHistoryKey)) ?? "")).toEqual([entry("fresh")]);
  });
});
