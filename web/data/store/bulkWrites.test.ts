// Bulk writes on both stores (SQLite through the host's real database service, many statements in
// flight): every write lands in list order, and a failure stops the ones after it.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { bookPuts, type LibraryRepository, type LibraryWrite } from "./libraryRepository";
import { IndexedDbRepository } from "./indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "./sqliteRepository";
import { STATEMENTS_IN_FLIGHT } from "./statementPipeline";
import { load } from "../desktop/sql";
import { useHarnessInSuite } from "../../test/hostHarness";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { Book } from "../records/records";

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
