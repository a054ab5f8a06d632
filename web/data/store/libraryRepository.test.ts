// One contract suite for both stores: the SQLite store through the host's real database service
// (the bridge harness), the browser store on fake-indexeddb.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import type { LibraryRepository } from "./libraryRepository";
import { IndexedDbRepository } from "./indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "./sqliteRepository";
import { load } from "../desktop/sql";
import { useHarnessInSuite } from "../../test/hostHarness";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";

const fixedNow = "2025-05-05T10:00:00.000Z";
const clock = () => new Date(fixedNow);

interface StoreUnderTest {
  name: string;
  available: () => boolean;
  open(): Promise<LibraryRepository>;
  close(): Promise<void>;
  /** The stored JSON text of a book, as written. */
  rawBook(id: string): Promise<string | undefined>;
}

const harness = useHarnessInSuite({ beforeAll, afterAll });
let databaseCounter = 0;

const sqliteStore: StoreUnderTest = (() => {
  let url = "";
  return {
    name: "sqlite",
    available: () => true,
    async open() {
      databaseCounter += 1;
      const db = await load(`sqlite:contract-${databaseCounter}.db`);
      url = db.path;
      for (const statement of TABLE_STATEMENTS) await db.execute(statement);
      return new SqliteRepository(db, clock);
    },
    async close() {},
    async rawBook(id) {
      const rows = (await harness()!.send("plugin:sql|select", { db: url, query: "SELECT data FROM books WHERE id = $1", values: [id] })) as { data: string }[];
      return rows[0]?.data;
    },
  };
})();

const browserStore: StoreUnderTest = (() => {
  let repository: IndexedDbRepository | undefined;
  let factory: IDBFactory;
  return {
    name: "indexeddb",
    available: () => true,
    async open() {
      factory = new IDBFactory();
      repository = new IndexedDbRepository({ indexedDB: factory, IDBKeyRange, clock });
      return repository;
    },
    async close() {
      repository?.close();
    },
    async rawBook(id) {
      const book = await repository!.listBooksInKeyOrder().then((books) => books.find((b) => b.id === id));
      // Keys holding undefined would survive in IndexedDB, so show them the way JSON cannot drop them.
      return book ? JSON.stringify(book, (_key, value) => (value === undefined ? null : value)) : undefined;
    },
  };
})();

describe.each([sqliteStore, browserStore])("$name store", (store) => {
  let repo: LibraryRepository;
  beforeEach(async () => {
    repo = await store.open();
  });
  afterEach(() => store.close());

  test.skipIf(!store.available())("books round-trip whole, unknown keys kept, absent fields absent", async () => {
    const book = makeBook({ id: "b1", futureKey: { nested: [1, 2] }, rating: undefined, readDates: undefined as never, dateRead: "2020-01-01" });
    await repo.putBook(book);
    const stored = await repo.getBook("b1");
    expect(stored).toMatchObject({ futureKey: { nested: [1, 2] }, readDates: ["2020-01-01"] });
    const raw = await store.rawBook("b1");
    expect(raw).not.toContain("null");
    expect(raw).not.toContain('"rating"');
    expect(await repo.getBook("missing")).toBeUndefined();
  });

  test.skipIf(!store.available())("tombstones: written on delete, replaced on repeat, cleared by a put, skipped for sync deletes", async () => {
    await repo.deleteBook("never-stored");
    await repo.putBook(makeBook({ id: "b1" }));
    await repo.deleteBook("b1");
    await repo.deleteBook("b1");
    await repo.putBook(makeBook({ id: "b2" }));
    await repo.deleteBook("b2", false);
    expect((await repo.listTombstones()).map((t) => t.id).sort()).toEqual(["b1", "never-stored"]);
    await repo.putBook(makeBook({ id: "b1" }));
    expect((await repo.listTombstones()).map((t) => t.id)).toEqual(["never-stored"]);
    await repo.clearTombstones(["never-stored", "unknown"]);
    expect(await repo.listTombstones()).toEqual([]);
    expect(await repo.listBooks()).toHaveLength(1);
  });

  test.skipIf(store.name !== "sqlite" || !store.available())("the SQLite store lists books by updatedAt descending", async () => {
    await repo.bulkPutBooks([
      makeBook({ id: "old", updatedAt: "2020-01-01T00:00:00.000Z" }),
      makeBook({ id: "new", updatedAt: "2024-01-01T00:00:00.000Z" }),
      makeBook({ id: "mid", updatedAt: "2022-01-01T00:00:00.000Z" }),
    ]);
    expect((await repo.listBooks()).map((b) => b.id)).toEqual(["new", "mid", "old"]);
  });

  test.skipIf(!store.available())("shelves without an order are renumbered once and written back with updatedAt unchanged", async () => {
    await repo.bulkPutShelves([makeShelf({ id: "a", name: "A", order: 3 }), makeShelf({ id: "c", name: "C" }), makeShelf({ id: "b", name: "B", order: 1 })]);
    const first = await repo.listShelves();
    expect(first.map((s) => [s.id, s.order, s.updatedAt])).toEqual([
      ["b", 1, "2024-01-01T00:00:00.000Z"],
      ["a", 3, "2024-01-01T00:00:00.000Z"],
      ["c", 4, "2024-01-01T00:00:00.000Z"],
    ]);
    expect(await repo.listShelves()).toEqual(first);
  });

  test.skipIf(!store.available())("deleteShelf stamps exactly the books that listed it and tombstones the shelf at the same time", async () => {
    await repo.putShelf(makeShelf({ id: "s1", order: 0 }));
    await repo.bulkPutBooks([
      makeBook({ id: "on1", shelfIds: ["s1", "s2"] }),
      makeBook({ id: "on2", shelfIds: ["s1"] }),
      makeBook({ id: "off", shelfIds: ["s2"] }),
    ]);
    await repo.deleteShelf("s1");
    const books = new Map((await repo.listBooks()).map((b) => [b.id, b]));
    expect(books.get("on1")).toMatchObject({ shelfIds: ["s2"], updatedAt: fixedNow });
    expect(books.get("on2")).toMatchObject({ shelfIds: [], updatedAt: fixedNow });
    expect(books.get("off")!.updatedAt).toBe("2024-01-01T00:00:00.000Z");
    expect(await repo.listShelves()).toEqual([]);
    expect(await repo.listShelfTombstones()).toEqual([{ id: "s1", deletedAt: fixedNow }]);
  });

  test.skipIf(!store.available())("deleteShelf without a tombstone (a deletion from elsewhere) removes only the shelf", async () => {
    await repo.putShelf(makeShelf({ id: "s1", order: 0 }));
    const held = makeBook({ id: "on", shelfIds: ["s1"] });
    await repo.putBook(held);
    await repo.deleteShelf("s1", false);
    expect(await repo.getBook("on")).toEqual(held);
    expect(await repo.listShelves()).toEqual([]);
    expect(await repo.listShelfTombstones()).toEqual([]);
  });

  test.skipIf(!store.available())("goals by start date descending then name, targets normalised, tombstones", async () => {
    await repo.bulkPutGoals([
      makeGoal({ id: "g1", name: "Beta", startDate: "2024-01-01", target: 0 }),
      makeGoal({ id: "g2", name: "Alpha", startDate: "2024-01-01" }),
      makeGoal({ id: "g3", name: "Zed", startDate: "2025-01-01" }),
    ]);
    const goals = await repo.listGoals();
    expect(goals.map((g) => g.id)).toEqual(["g3", "g2", "g1"]);
    expect(goals[2].target).toBe(1);
    await repo.deleteGoal("g3");
    expect(await repo.listGoalTombstones()).toEqual([{ id: "g3", deletedAt: fixedNow }]);
    await repo.putGoal(makeGoal({ id: "g3" }));
    expect(await repo.listGoalTombstones()).toEqual([]);
  });

  test.skipIf(!store.available())("metadata keeps the last value; clearLibraryData differs per store", async () => {
    expect(await repo.getMeta("never")).toBeUndefined();
    await repo.setMeta("importHistory:v1", "[1]");
    await repo.setMeta("importHistory:v1", "[2]");
    expect(await repo.getMeta("importHistory:v1")).toBe("[2]");
    await repo.putBook(makeBook({ id: "b1" }));
    await repo.deleteGoal("g");
    await repo.clearLibraryData();
    expect(await repo.listBooks()).toEqual([]);
    expect(await repo.listGoalTombstones()).toEqual([]);
    expect(await repo.getMeta("importHistory:v1")).toBe(store.name === "sqlite" ? "[2]" : undefined);
  });
});
