import { afterEach, expect, test, vi } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { SQLITE_FALLBACK_MESSAGE, openLibraryRepository } from "./storeChoice";
import type { SqliteRepository } from "./sqliteRepository";

afterEach(() => vi.restoreAllMocks());

const browserStore = () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });

test("a failing SQLite opening logs the fallback message and uses the browser store", async () => {
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const repository = await openLibraryRepository({
    desktop: true,
    createBrowserStore: browserStore,
    openSqlite: () => Promise.reject("database sqlite:leafmark.db not loaded"),
  });
  expect(repository.kind).toBe("indexeddb");
  expect(errors).toHaveBeenCalledWith(SQLITE_FALLBACK_MESSAGE, "database sqlite:leafmark.db not loaded");
  expect(await repository.getMeta("initialized")).toBe("1");
});

test("the initialized marker is written once and never rewritten", async () => {
  const store = browserStore();
  await store.setMeta("initialized", "kept");
  await openLibraryRepository({ desktop: false, createBrowserStore: () => store });
  expect(await store.getMeta("initialized")).toBe("kept");
});

test("outside the host the browser store is opened without trying SQLite", async () => {
  const openSqlite = vi.fn();
  const repository = await openLibraryRepository({ desktop: false, createBrowserStore: browserStore, openSqlite: openSqlite as never });
  expect(repository.kind).toBe("indexeddb");
  expect(openSqlite).not.toHaveBeenCalled();
});

test("a SQLite store that fails to take the marker falls back too", async () => {
  vi.spyOn(console, "error").mockImplementation(() => {});
  const brokenSqlite = { kind: "sqlite", getMeta: () => Promise.reject("disk I/O error") } as unknown as SqliteRepository;
  const repository = await openLibraryRepository({ desktop: true, createBrowserStore: browserStore, openSqlite: async () => brokenSqlite });
  expect(repository.kind).toBe("indexeddb");
});

test("the browser store is handed on as soon as it is chosen, before its marker is taken; SQLite that opens never hands one on", async () => {
  const store = browserStore();
  const markerAtChoice: unknown[] = [];
  const repository = await openLibraryRepository({
    desktop: false,
    createBrowserStore: () => store,
    onBrowserStoreChosen: (chosen) => markerAtChoice.push(chosen, store.getMeta("initialized")),
  });
  expect(markerAtChoice[0]).toBe(repository);
  expect(await markerAtChoice[1]).toBeUndefined();
  expect(await repository.getMeta("initialized")).toBe("1");

  const sqlite = { kind: "sqlite", getMeta: async () => "1" } as unknown as SqliteRepository;
  const chosen = vi.fn();
  await openLibraryRepository({ desktop: true, createBrowserStore: browserStore, openSqlite: async () => sqlite, onBrowserStoreChosen: chosen });
  expect(chosen).not.toHaveBeenCalled();
});
