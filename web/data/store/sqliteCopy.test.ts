// The one-time copy of the browser store into a new desktop database, and the statements of the store's
// opening, against the real host service.
import { afterAll, beforeAll, expect, test, vi } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { BROWSER_COPY_SKIPPED_MESSAGE, openSqliteRepository, TABLE_STATEMENTS } from "./sqliteRepository";
import { markStoreInitialized, openLibraryRepository } from "./storeChoice";
import { LibraryStore } from "./libraryState";
import type { LibraryRepository } from "./libraryRepository";
import { startHarness, useHarnessInSuite } from "../../test/hostHarness";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";

const suiteHarness = useHarnessInSuite({ beforeAll, afterAll });

test("the first opening copies books, shelves and goals; later openings copy nothing", async () => {
  const browser = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await browser.bulkPutBooks([makeBook({ id: "b1", updatedAt: "2021-02-03T04:05:06.007Z" }), makeBook({ id: "b2" })]);
  await browser.putShelf(makeShelf({ id: "s1", order: 0, updatedAt: "2022-01-01T00:00:00.000Z" }));
  await browser.putGoal(makeGoal({ id: "g1" }));

  const first = await openSqliteRepository(() => browser);
  await markStoreInitialized(first);
  expect((await first.listBooks()).map((b) => [b.id, b.updatedAt]).sort()).toEqual([
    ["b1", "2021-02-03T04:05:06.007Z"],
    ["b2", "2024-01-01T00:00:00.000Z"],
  ]);
  expect((await first.listShelves())[0].updatedAt).toBe("2022-01-01T00:00:00.000Z");
  expect((await first.listGoals()).map((g) => g.id)).toEqual(["g1"]);

  await first.deleteBook("b1");
  await first.deleteBook("b2");
  await first.putShelf(makeShelf({ id: "s1", name: "Renamed on the desktop", order: 0 }));
  const later = await openSqliteRepository(() => browser);
  expect(await later.listBooks()).toEqual([]);
  expect((await later.listShelves())[0].name).toBe("Renamed on the desktop");
});

test("an unreadable browser store is nothing to copy: SQLite opens with a warning", async () => {
  // A database of its own, so the copy is this store's first opening.
  const fresh = startHarness();
  fresh.install();
  const warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
  const errors = vi.spyOn(console, "error").mockImplementation(() => {});
  const broken = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const unreadable = () => Promise.reject(new Error("UnknownError: the database is corrupt"));
  Object.assign(broken, { listBooksInKeyOrder: unreadable, listShelvesAsStored: unreadable, listGoalsAsStored: unreadable, getMeta: unreadable });
  try {
    const repository = await openLibraryRepository({ desktop: true, createBrowserStore: () => broken });
    expect(repository.kind).toBe("sqlite");
    expect(errors).not.toHaveBeenCalled();
    expect(warnings).toHaveBeenCalledWith(BROWSER_COPY_SKIPPED_MESSAGE, expect.any(Error));
    await repository.putBook(makeBook({ id: "after" }));
    expect((await repository.listBooks()).map((book) => book.id)).toEqual(["after"]);
  } finally {
    warnings.mockRestore();
    errors.mockRestore();
    await fresh.stop();
    suiteHarness()?.install();
  }
});

test("opening the desktop store and its first read send the same statements in the same order, first opening or later", async () => {
  const fresh = startHarness();
  fresh.install();
  const sent: string[] = [];
  const note = (command: string, argumentsJson: string) => {
    const { query } = JSON.parse(argumentsJson) as { query?: string };
    sent.push(query ? `${command} ${query}` : command);
  };
  const invoke = fresh.marker.invoke;
  fresh.marker.invoke = (command, argumentsJson) => (note(command, argumentsJson), invoke(command, argumentsJson));
  // Statements sent together in one message count one by one, in their order.
  const invokeBatch = fresh.marker.invokeBatch!;
  fresh.marker.invokeBatch = (calls) => {
    for (const [command, argumentsJson] of calls) note(command, argumentsJson);
    return invokeBatch(calls);
  };
  const openAndRead = async () => {
    sent.length = 0;
    const browser = () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
    const readFirstPage = async (repository: LibraryRepository) =>
      repository.listBooksByAuthors([...(await repository.countBooksByAuthor()).keys()].slice(0, 5));
    await new LibraryStore(() => openLibraryRepository({ desktop: true, createBrowserStore: browser }), readFirstPage).refresh();
    return [...sent];
  };
  const opening = [
    "plugin:sql|load",
    ...TABLE_STATEMENTS.map((statement) => `plugin:sql|execute ${statement}`),
    "plugin:sql|select SELECT value FROM metadata WHERE key = $1",
  ];
  // The whole read starts beside the first page's reads; the host answers reads beside each other, so
  // the statements sent once an answer is in come in either order.
  const firstRead = [
    "plugin:sql|select SELECT json_extract(data, '$.author') AS author, COUNT(*) AS books FROM books WHERE json_type(data, '$.author') = 'text' GROUP BY 1",
    "plugin:sql|select SELECT min(rowid) AS first, max(rowid) AS last FROM books",
    "plugin:sql|select SELECT data FROM shelves",
    "plugin:sql|select SELECT data FROM goals ORDER BY updated_at DESC",
    "plugin:sql|select SELECT data FROM books WHERE json_type(data, '$.author') = 'text' AND json_extract(data, '$.author') IN (SELECT value FROM json_each($1)) ORDER BY updated_at DESC",
    "plugin:sql|select SELECT rowid AS position, updated_at, json_array(checked_json(data)) AS book FROM books WHERE rowid > $1 ORDER BY rowid LIMIT $2",
  ].sort();
  const inOrderThenRead = async (before: string[]) => {
    const sent = await openAndRead();
    expect(sent.slice(0, before.length)).toEqual(before);
    expect(sent.slice(before.length).sort()).toEqual(firstRead);
  };
  try {
    await inOrderThenRead([
      ...opening,
      "plugin:sql|select SELECT COUNT(*) AS count FROM books",
      "plugin:sql|select SELECT value FROM metadata WHERE key = $1",
      "plugin:sql|execute INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)",
    ]);
    await inOrderThenRead([...opening, "plugin:sql|select SELECT value FROM metadata WHERE key = $1"]);
  } finally {
    await fresh.stop();
    suiteHarness()?.install();
  }
});
