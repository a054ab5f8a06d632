// Bulk writes on both stores (SQLite through the host's real database service, many statements in
// flight): every write lands in list order, and a failure stops the ones after it.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { bookPuts, PartlyWrittenError, type LibraryRepository, type LibraryWrite } from "./libraryRepository";
import { IndexedDbRepository } from "./indexedDbRepository";
import { LibraryStore } from "./libraryState";
import { SqliteRepository, TABLE_STATEMENTS } from "./sqliteRepository";
import { STATEMENTS_IN_FLIGHT } from "./statementPipeline";
import { load } from "../desktop/sql";
import { useHarnessInSuite } from "../../test/hostHarness";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import type { Book, Goal, Shelf } from "../records/records";

const fixedNow = "2025-05-05T10:00:00.000Z";
const clock = () => new Date(fixedNow);

useHarnessInSuite({ beforeAll, afterAll });
let databases = 0;

async function openSqlite(): Promise<LibraryRepository> {
  databases += 1;
  const db = await load(`sqlite:bulk-${databases}.db`);
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  return new SqliteRepository(db, clock);
}

const openIndexedDb = async (): Promise<LibraryRepository> => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock });

describe.each([
  ["sqlite", openSqlite],
  ["indexeddb", openIndexedDb],
] as const)("%s store", (_name, open) => {
  test("bulk writes land in list order: the last write of a record wins, a shelf deletion sees the books before it", async () => {
    const repo = await open();
    const versions = Array.from({ length: 300 }, (_, i) => makeBook({ id: "same", title: `v${i}` }));
    // Each id put, deleted and put again right after: an overtaking write anywhere leaves a trace.
    const churn = Array.from({ length: 500 }, (_, i): LibraryWrite[] => [
      { op: "putBook", book: makeBook({ id: `churn-${i}`, title: "first" }) },
      { op: "deleteBook", id: `churn-${i}`, tombstone: true },
      { op: "putBook", book: makeBook({ id: `churn-${i}`, title: "again" }) },
    ]).flat();
    const writes: LibraryWrite[] = [
      ...bookPuts(versions),
      ...churn,
      { op: "putShelf", shelf: makeShelf({ id: "s1", order: 0 }) },
      { op: "putBook", book: makeBook({ id: "before", shelfIds: ["s1"] }) },
      { op: "putBook", book: makeBook({ id: "gone" }) },
      { op: "deleteBook", id: "gone", tombstone: true },
      { op: "deleteBook", id: "back", tombstone: true },
      { op: "putBook", book: makeBook({ id: "back" }) },
      { op: "deleteShelf", id: "s1", tombstone: true },
      { op: "putBook", book: makeBook({ id: "after", shelfIds: ["s1"] }) },
    ];
    await repo.applyWrites(writes);

    const books = new Map((await repo.listBooks()).map((book) => [book.id, book]));
    const churned = [...books.values()].filter((book) => book.id.startsWith("churn-"));
    expect(churned.filter((book) => book.title === "again")).toHaveLength(500);
    for (const book of churned) books.delete(book.id);
    expect([...books.keys()].sort()).toEqual(["after", "back", "before", "same"]);
    expect(books.get("same")!.title).toBe("v299");
    expect(books.get("before")).toMatchObject({ shelfIds: [], updatedAt: fixedNow });
    expect(books.get("after")!.shelfIds).toEqual(["s1"]);
    expect(await repo.listTombstones()).toEqual([{ id: "gone", deletedAt: fixedNow }]);
    expect(await repo.listShelfTombstones()).toEqual([{ id: "s1", deletedAt: fixedNow }]);
  });
});

test("a failed statement stops the bulk write: its error is the answer, the writes before it stay, far later ones never run", async () => {
  const repo = await openSqlite();
  const later = Array.from({ length: 4 * STATEMENTS_IN_FLIGHT }, (_, i) => makeBook({ id: `later-${i}` }));
  const broken = { ...makeBook({ id: "broken" }), updatedAt: undefined } as unknown as Book;
  const failure = await repo.applyWrites(bookPuts([makeBook({ id: "first" }), broken, ...later])).then(
    () => "no failure",
    (error: unknown) => String(error),
  );
  expect(failure).toContain("NOT NULL constraint failed: books.updated_at");
  const stored = new Set((await repo.listBooks()).map((book) => book.id));
  expect(stored.has("first")).toBe(true);
  expect(stored.has("broken")).toBe(false);
  expect(stored.has(later[later.length - 1].id)).toBe(false);
});

type Kind = "book" | "shelf" | "goal";

/** Each kind's bulk put, stored ids and tombstone ids, on either store. */
const kinds = {
  book: {
    put: (repo: LibraryRepository, records: Record<string, unknown>[]) => repo.bulkPutBooks(records as unknown as Book[]),
    make: (id: string) => makeBook({ id, title: id }),
    remove: (repo: LibraryRepository, id: string) => repo.deleteBook(id),
    stored: async (repo: LibraryRepository) => (await repo.listBooks()).map((record) => record.id),
    tombstones: async (repo: LibraryRepository) => (await repo.listTombstones()).map((marker) => marker.id),
  },
  shelf: {
    put: (repo: LibraryRepository, records: Record<string, unknown>[]) => repo.bulkPutShelves(records as unknown as Shelf[]),
    make: (id: string) => makeShelf({ id, name: id, order: 0 }),
    remove: (repo: LibraryRepository, id: string) => repo.deleteShelf(id),
    stored: async (repo: LibraryRepository) => (await repo.listShelves()).map((record) => record.id),
    tombstones: async (repo: LibraryRepository) => (await repo.listShelfTombstones()).map((marker) => marker.id),
  },
  goal: {
    put: (repo: LibraryRepository, records: Record<string, unknown>[]) => repo.bulkPutGoals(records as unknown as Goal[]),
    make: (id: string) => makeGoal({ id, name: id }),
    remove: (repo: LibraryRepository, id: string) => repo.deleteGoal(id),
    stored: async (repo: LibraryRepository) => (await repo.listGoals()).map((record) => record.id),
    tombstones: async (repo: LibraryRepository) => (await repo.listGoalTombstones()).map((marker) => marker.id),
  },
} satisfies Record<Kind, unknown>;

/**
 * A record each store refuses: SQLite a record without `updatedAt` (NOT NULL); the browser store a
 * shelf named as another stored shelf, or a record holding a value it cannot store.
 */
const refused = {
  sqlite: (record: Record<string, unknown>) => ({ ...record, updatedAt: undefined }),
  indexeddb: (record: Record<string, unknown>, kind: Kind) => (kind === "shelf" ? { ...record, name: "taken" } : { ...record, unstorable: () => undefined }),
};

describe.each([
  ["sqlite", openSqlite],
  ["indexeddb", openIndexedDb],
] as const)("%s store: a bulk put whose middle record is refused", (name, open) => {
  test.each(["book", "shelf", "goal"] as const)("%s: keeps that record's tombstone and stores nothing after it unreported", async (kind) => {
    const repo = await open();
    const { put, make, remove, stored, tombstones } = kinds[kind];
    await put(
      repo,
      [make("taken-by"), make("refused"), make("after")].map((record, i) => (i === 0 ? { ...record, name: "taken" } : record)),
    );
    await remove(repo, "refused");
    await remove(repo, "after");

    const failure: unknown = await put(repo, [make("before"), refused[name](make("refused"), kind), make("after")]).then(
      () => "no failure",
      (error: unknown) => error,
    );
    expect(failure).not.toBe("no failure");
    const ids = await stored(repo);
    const markers = await tombstones(repo);
    expect(ids).not.toContain("refused");
    expect(markers).toContain("refused");
    // SQLite keeps the records before the failing one; the browser store's one transaction keeps none.
    expect(ids.includes("before")).toBe(name === "sqlite");
    // A record after it is either not stored, its tombstone kept, or stored whole and named by the failure.
    const reported =
      failure instanceof PartlyWrittenError ? failure.writtenAfterFailure.map((write) => (write as { [key: string]: { id: string } })[kind].id) : [];
    expect({ stored: ids.includes("after"), tombstone: markers.includes("after") }).toEqual({
      stored: reported.includes("after"),
      tombstone: !reported.includes("after"),
    });
    if (name === "sqlite")
      expect(String(failure)).toContain(`NOT NULL constraint failed: ${{ book: "books", shelf: "shelves", goal: "goals" }[kind]}.updated_at`);
  });
});

describe.each([
  ["sqlite", openSqlite],
  ["indexeddb", openIndexedDb],
] as const)("%s store: the library state after a bulk put that fails part-way", (name, open) => {
  const failingPut = (edited: string) => [
    makeBook({ id: edited, title: `${edited} edited` }),
    refused[name](makeBook({ id: "refused" }), "book") as unknown as Book,
    ...Array.from({ length: STATEMENTS_IN_FLIGHT }, (_, i) => makeBook({ id: `after-${edited}-${i}` })),
  ];
  const failureOf = (writing: Promise<void>) =>
    writing.then(
      () => "no failure",
      (error: unknown) => error,
    );
  // SQLite keeps the records before the failing one, so the edit shows; the browser store keeps none.
  const editedTitle = (edited: string) => (name === "sqlite" ? `${edited} edited` : edited);

  test("its lists are what the store holds, whole or while its first page shows, and the error is passed on", async () => {
    const repo = await open();
    await repo.bulkPutBooks(["a", "b", "c"].map((id) => makeBook({ id, title: id })));

    const loaded = new LibraryStore(async () => repo);
    await loaded.refresh();
    expect(await failureOf(loaded.bulkPutBooks(failingPut("a")))).not.toBe("no failure");
    expect(loaded.getSnapshot().books).toEqual(await repo.listBooks());
    expect(loaded.getSnapshot().books.find((book) => book.id === "a")!.title).toBe(editedTitle("a"));

    let releaseWholeRead!: () => void;
    const wholeRead = new Promise<void>((resolve) => (releaseWholeRead = resolve));
    const held: LibraryRepository = Object.create(repo, {
      listBooksInPages: { value: (pageSize: number) => wholeRead.then(() => repo.listBooksInPages(pageSize)) },
    });
    const firstPage = async () => (await repo.listBooks()).filter((book) => ["a", "b", "c"].includes(book.id));
    const loading = new LibraryStore(async () => held, firstPage);
    const shown = new Promise<void>((resolve) => loading.subscribe(() => loading.getSnapshot().firstPage.length > 0 && resolve()));
    const refreshing = loading.refresh(held);
    await shown;
    expect(await failureOf(loading.bulkPutBooks(failingPut("b")))).not.toBe("no failure");
    expect(loading.getSnapshot()).toMatchObject({ loading: true, books: [] });
    expect(loading.getSnapshot().firstPage).toEqual(await firstPage());
    expect(loading.getSnapshot().firstPage.find((book) => book.id === "b")!.title).toBe(editedTitle("b"));
    releaseWholeRead();
    await refreshing;
    expect(loading.getSnapshot().books).toEqual(await repo.listBooks());
  });
});

test("a browser-store batch of several kinds stores nothing when one write is refused", async () => {
  const repo = await openIndexedDb();
  await repo.putShelf(makeShelf({ id: "fantasy", name: "Fantasy" }));
  await repo.putBook(makeBook({ id: "kept" }));
  const writes: LibraryWrite[] = [
    { op: "putBook", book: makeBook({ id: "new" }) },
    { op: "deleteBook", id: "kept", tombstone: true },
    { op: "putGoal", goal: makeGoal({ id: "goal" }) },
    { op: "putShelf", shelf: makeShelf({ id: "other", name: "Other" }) },
    { op: "putShelf", shelf: makeShelf({ id: "copy", name: "Fantasy" }) },
  ];
  await expect(repo.applyWrites(writes)).rejects.toThrow();
  expect((await repo.listBooks()).map((book) => book.id)).toEqual(["kept"]);
  expect(await repo.listTombstones()).toEqual([]);
  expect(await repo.listGoals()).toEqual([]);
  expect((await repo.listShelves()).map((shelf) => shelf.id)).toEqual(["fantasy"]);
});
