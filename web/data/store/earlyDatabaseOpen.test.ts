// The page's early open of the browser store's database makes no database and never holds up the
// store's own open or upgrade.
import { expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { openDatabaseEarly } from "./earlyDatabaseOpen";
import { BROWSER_DATABASE_NAME, IndexedDbRepository } from "./indexedDbRepository";
import { makeBook } from "../../test/fixtures";

const databases = async (factory: IDBFactory) => (await factory.databases()).map((database) => database.name);

test("a database not made yet is not made: the store then makes it with its whole schema", async () => {
  const factory = new IDBFactory();
  const release = openDatabaseEarly(factory);
  const store = new IndexedDbRepository({ indexedDB: factory, IDBKeyRange });
  await store.putBook(makeBook({ id: "b1" }));
  release();
  expect(await databases(factory)).toEqual([BROWSER_DATABASE_NAME]);
  expect((await store.listBooks()).map((book) => book.id)).toEqual(["b1"]);
  store.close();
});

test("with nothing opening it after, the early open leaves no database behind", async () => {
  const factory = new IDBFactory();
  openDatabaseEarly(factory)();
  // Another open's answer comes after the early one's, which has been settled by then.
  await new Promise<void>((resolve) => {
    const probe = factory.open("probe");
    probe.onsuccess = () => (probe.result.close(), resolve());
  });
  expect(await databases(factory)).toEqual(["probe"]);
});

test("a database written by an earlier schema version is upgraded while the early connection is still held", async () => {
  const factory = new IDBFactory();
  await new Promise<void>((resolve, reject) => {
    // The first schema version as an earlier release made it (Dexie stores version × 10).
    const request = factory.open(BROWSER_DATABASE_NAME, 10);
    request.onupgradeneeded = () => {
      const books = request.result.createObjectStore("books", { keyPath: "id" });
      books.put({ id: "old", title: "Old", author: "A", status: "to-read", owned: false, tags: [] });
    };
    request.onsuccess = () => (request.result.close(), resolve());
    request.onerror = () => reject(request.error);
  });
  const release = openDatabaseEarly(factory);
  const store = new IndexedDbRepository({ indexedDB: factory, IDBKeyRange });
  const books = await store.listBooks();
  release();
  expect(books.map((book) => [book.id, book.shelfIds])).toEqual([["old", []]]);
  store.close();
});
