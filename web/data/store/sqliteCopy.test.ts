// The one-time copy of the browser store into a new desktop database, against the real host service.
import { afterAll, beforeAll, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { openSqliteRepository } from "./sqliteRepository";
import { markStoreInitialized } from "./storeChoice";
import { useHarnessInSuite } from "../../test/hostHarness";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";

useHarnessInSuite({ beforeAll, afterAll });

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
