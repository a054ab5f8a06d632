import { expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { FIRST_PAGE_BOOKS, LibraryStore } from "./libraryState";
import type { LibraryRepository } from "./libraryRepository";
import { makeBook, makeShelf } from "../../test/fixtures";

function deferred() {
  let release!: () => void;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

const newRepository = () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });

test("a putBook that finishes during a refresh makes it read again; the book appears once", async () => {
  const repository = newRepository();
  const firstRead = deferred();
  let reads = 0;
  const slowFirstRead: LibraryRepository = Object.create(repository, {
    listBooks: {
      value: async () => {
        reads += 1;
        const books = await repository.listBooks();
        if (reads === 1) await firstRead.promise;
        return books;
      },
    },
  });
  const store = new LibraryStore(async () => slowFirstRead);
  const refreshing = store.refresh(slowFirstRead);
  await store.putBook(makeBook({ id: "new" }));
  firstRead.release();
  await refreshing;
  expect(reads).toBe(2);
  expect(store.getSnapshot().books.map((b) => b.id)).toEqual(["new"]);
  expect(store.getSnapshot().loading).toBe(false);
  expect(store.getSnapshot().storageKind).toBe("indexeddb");
});

test("a failed write changes no list and passes the store's error on", async () => {
  const repository = newRepository();
  const failing: LibraryRepository = Object.create(repository, { putBook: { value: () => Promise.reject("disk full") } });
  const store = new LibraryStore(async () => failing);
  await store.refresh();
  await expect(store.putBook(makeBook({ id: "x" }))).rejects.toBe("disk full");
  expect(store.getSnapshot().books).toEqual([]);
});

test("in-memory updates: replace in place, append new, shelves re-sorted, deleteShelf strips books at once", async () => {
  const repository = newRepository();
  await repository.bulkPutBooks([makeBook({ id: "a", shelfIds: ["s"] }), makeBook({ id: "b" })]);
  const store = new LibraryStore(async () => repository);
  await store.refresh();
  const listed = store.getSnapshot().books.map((b) => b.id);
  await store.bulkPutBooks([makeBook({ id: "c" }), makeBook({ id: listed[0], title: "Changed" })]);
  expect(store.getSnapshot().books.map((b) => [b.id, b.title])).toEqual([
    [listed[0], "Changed"],
    [listed[1], "A Title"],
    ["c", "A Title"],
  ]);

  await store.putShelf(makeShelf({ id: "s", name: "Later", order: 5 }));
  await store.putShelf(makeShelf({ id: "t", name: "First", order: 1 }));
  expect(store.getSnapshot().shelves.map((s) => s.id)).toEqual(["t", "s"]);

  await store.deleteShelf("s");
  expect(store.getSnapshot().shelves.map((s) => s.id)).toEqual(["t"]);
  expect(store.getSnapshot().books.find((b) => b.id === "a")!.shelfIds).toEqual([]);
});

test("a reader's edit drops ids of shelves that no longer exist; a deletion from elsewhere leaves the books in memory alone", async () => {
  const repository = newRepository();
  await repository.putShelf(makeShelf({ id: "kept", name: "Kept", order: 0 }));
  await repository.putShelf(makeShelf({ id: "gone", name: "Gone", order: 1 }));
  await repository.putBook(makeBook({ id: "a", shelfIds: ["kept", "gone"] }));
  const store = new LibraryStore(async () => repository);
  await store.refresh();

  await store.deleteShelf("gone", false);
  expect(store.getSnapshot().books[0].shelfIds).toEqual(["kept", "gone"]);

  await store.putBook({ ...store.getSnapshot().books[0], title: "Edited" });
  expect(store.getSnapshot().books[0].shelfIds).toEqual(["kept"]);
  expect((await repository.getBook("a"))!.shelfIds).toEqual(["kept"]);
  await store.bulkPutBooks([makeBook({ id: "b", shelfIds: ["gone", "kept"] })]);
  expect((await repository.getBook("b"))!.shelfIds).toEqual(["kept"]);
});

test("the first books show while the whole library is still read; loading ends with the whole list", async () => {
  const repository = newRepository();
  await repository.bulkPutBooks(Array.from({ length: FIRST_PAGE_BOOKS + 50 }, (_, i) => makeBook({ id: `b${String(i).padStart(3, "0")}` })));
  const wholeRead = deferred();
  const slowWholeRead: LibraryRepository = Object.create(repository, {
    listBooks: { value: async () => wholeRead.promise.then(() => repository.listBooks()) },
  });
  const store = new LibraryStore(async () => slowWholeRead);
  const shown = new Promise<void>((resolve) => store.subscribe(() => store.getSnapshot().books.length > 0 && resolve()));
  const refreshing = store.refresh(slowWholeRead);
  await shown;
  expect(store.getSnapshot().loading).toBe(true);
  expect(store.getSnapshot().books.map((b) => b.id)).toEqual((await repository.listBooks()).slice(0, FIRST_PAGE_BOOKS).map((b) => b.id));
  wholeRead.release();
  await refreshing;
  expect(store.getSnapshot()).toMatchObject({ loading: false });
  expect(store.getSnapshot().books).toHaveLength(FIRST_PAGE_BOOKS + 50);
});
