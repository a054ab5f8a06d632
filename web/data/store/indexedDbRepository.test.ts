import { expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { makeBook } from "../../test/fixtures";

function request<T>(req: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
}

async function createVersionOneDatabase(factory: IDBFactory): Promise<void> {
  const open = factory.open("leafmark", 10);
  open.onupgradeneeded = () => {
    const books = open.result.createObjectStore("books", { keyPath: "id" });
    for (const field of ["title", "author", "status", "owned", "rating", "dateAdded", "updatedAt"]) books.createIndex(field, field);
    books.createIndex("tags", "tags", { multiEntry: true });
    books.put({ id: "old", title: "Old", author: "A", status: "read", dateRead: "2019-04-01", updatedAt: "2019-04-01T00:00:00.000Z" });
    books.put({ id: "listed", title: "Listed", author: "B", tags: ["x"], readDates: ["2020-01-01"], updatedAt: "2020-01-01T00:00:00.000Z" });
  };
  const db = await request(open);
  db.close();
}

test("a version 1 database upgrades to version 5 in one go", async () => {
  const factory = new IDBFactory();
  await createVersionOneDatabase(factory);

  const repository = new IndexedDbRepository({ indexedDB: factory, IDBKeyRange });
  const books = await repository.listBooksInKeyOrder();
  expect(books).toEqual([
    expect.objectContaining({ id: "listed", additionalAuthors: [], tags: ["x"], shelfIds: [], readDates: ["2020-01-01"] }),
    expect.objectContaining({ id: "old", additionalAuthors: [], tags: [], shelfIds: [], readDates: ["2019-04-01"], dateRead: "2019-04-01" }),
  ]);
  expect(await repository.listShelves()).toEqual([]);
  expect(await repository.listGoals()).toEqual([]);
  expect(await repository.getMeta("initialized")).toBeUndefined();
  repository.close();

  const db = await request(factory.open("leafmark"));
  expect(db.version).toBe(50);
  expect([...db.objectStoreNames].sort()).toEqual(["books", "goalTombstones", "goals", "meta", "shelfTombstones", "shelves", "tombstones"]);
  const tx = db.transaction(["books", "shelves"]);
  const bookIndexes = tx.objectStore("books").indexNames;
  for (const index of ["series", "readDates", "shelfIds", "tags"]) expect(bookIndexes.contains(index)).toBe(true);
  expect(tx.objectStore("books").index("shelfIds").multiEntry).toBe(true);
  expect(tx.objectStore("shelves").index("name").unique).toBe(true);
  db.close();
});

test("two shelves with exactly the same name are refused and nothing of that write is stored", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const shelf = (id: string) => ({ id, name: "Fiction", order: 0, createdAt: "", updatedAt: "" });
  await repository.putShelf(shelf("a"));
  await expect(repository.putShelf(shelf("b"))).rejects.toThrow();
  expect((await repository.listShelves()).map((s) => s.id)).toEqual(["a"]);
});

test("a flow in one transaction answers the lists it left, and none when the repository was asked for a write meanwhile", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  const book = (id: string) => makeBook({ id });
  await repository.putBook(book("a"));
  const alone = await repository.inOneTransaction(async (held) => {
    await held.putBook(book("c"));
    return "alone";
  });
  expect({ value: alone.value, books: alone.library?.books.map((stored) => stored.id) }).toEqual({ value: "alone", books: ["a", "c"] });
  let outside: Promise<void> | undefined;
  const met = await repository.inOneTransaction(async (held) => {
    // A write of the page's own, not the flow's: it waits for the transaction, and the flow's lists would lack it.
    outside = repository.putBook(book("b"));
    await held.putBook(book("d"));
    return "met";
  });
  expect(met).toEqual({ value: "met" });
  await outside;
  expect((await repository.listBooks()).map((stored) => stored.id)).toEqual(["a", "b", "c", "d"]);
});
