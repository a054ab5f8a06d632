import { expect, test, vi } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { LibraryStore } from "./libraryState";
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
    listBooksInPages: {
      value: async (pageSize: number) => {
        reads += 1;
        const books = await repository.listBooksInPages(pageSize);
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

const FIRST_PAGE_BOOKS = 8;

/** A store of a few more books than a first page, whose whole read of books waits for `release`. */
async function heldWholeRead(whole: Promise<void>) {
  const repository = newRepository();
  await repository.bulkPutBooks(Array.from({ length: FIRST_PAGE_BOOKS + 5 }, (_, i) => makeBook({ id: `b${String(i).padStart(3, "0")}` })));
  const held: LibraryRepository = Object.create(repository, {
    listBooksInPages: { value: async (pageSize: number) => whole.then(() => repository.listBooksInPages(pageSize)) },
  });
  const readFirstPage = async () => (await repository.listBooks()).slice(0, FIRST_PAGE_BOOKS);
  const store = new LibraryStore(async () => held, readFirstPage);
  const shown = new Promise<void>((resolve) => store.subscribe(() => store.getSnapshot().firstPage.length > 0 && resolve()));
  return { repository, held, store, shown };
}

test("the first page shows while the whole library is read, but is never the library; the whole library waits for the whole read", async () => {
  const wholeRead = deferred();
  const { repository, held, store, shown } = await heldWholeRead(wholeRead.promise);
  const refreshing = store.refresh(held);
  await shown;
  expect(store.getSnapshot()).toMatchObject({ loading: true, books: [], shelves: [], goals: [] });
  expect(store.getSnapshot().firstPage.map((b) => b.id)).toEqual((await repository.listBooks()).slice(0, FIRST_PAGE_BOOKS).map((b) => b.id));

  let whole: number | undefined;
  const waiting = store.wholeLibrary().then((library) => (whole = library.books.length));
  await store.deleteBook("b000");
  expect(store.getSnapshot().firstPage.map((b) => b.id)).not.toContain("b000");
  expect(store.getSnapshot().books).toEqual([]);
  expect(whole).toBeUndefined();

  wholeRead.release();
  await refreshing;
  await waiting;
  expect(whole).toBe(FIRST_PAGE_BOOKS + 4);
  expect(store.getSnapshot()).toMatchObject({ loading: false, firstPage: [] });
  expect(store.getSnapshot().books).toHaveLength(FIRST_PAGE_BOOKS + 4);
  expect((await store.wholeLibrary()).books).toHaveLength(FIRST_PAGE_BOOKS + 4);
});

test("a whole read that fails after the first page drops the page and gives its failure, also to those waiting for the library", async () => {
  const wholeRead = deferred();
  const { store, shown } = await heldWholeRead(wholeRead.promise.then(() => Promise.reject(new Error("disk I/O error"))));
  store.loadOnce();
  await shown;
  const waiting = store.wholeLibrary();
  const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
  wholeRead.release();
  await expect(waiting).rejects.toThrow("disk I/O error");
  await vi.waitFor(() => expect(logged).toHaveBeenCalled());
  logged.mockRestore();
  expect(store.getSnapshot()).toMatchObject({ loading: true, firstPage: [], books: [] });
  expect(String(store.getSnapshot().loadFailure)).toContain("disk I/O error");
  await expect(store.wholeLibrary()).rejects.toThrow("disk I/O error");
});

test.each([true, false])(
  "a store that reads beside itself is asked for the whole library at once, and a first page that comes after it is dropped (%s)",
  async (beside) => {
    const repository = newRepository();
    await repository.bulkPutBooks(Array.from({ length: FIRST_PAGE_BOOKS + 5 }, (_, i) => makeBook({ id: `b${i}` })));
    const firstPage = deferred();
    let wholeAsked = false;
    const held: LibraryRepository = Object.create(repository, {
      readsBesideEachOther: { value: beside },
      listBooksInPages: {
        value: (pageSize: number) => {
          wholeAsked = true;
          return repository.listBooksInPages(pageSize);
        },
      },
    });
    const readFirstPage = async () => {
      await firstPage.promise;
      return (await repository.listBooks()).slice(0, FIRST_PAGE_BOOKS);
    };
    const store = new LibraryStore(async () => held, readFirstPage);
    const shownPages: number[] = [];
    store.subscribe(() => shownPages.push(store.getSnapshot().firstPage.length));
    const refreshing = store.refresh(held);
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(wholeAsked).toBe(beside);
    if (beside) await vi.waitFor(() => expect(store.getSnapshot().loading).toBe(false));
    firstPage.release();
    await refreshing;
    await new Promise((resolve) => setTimeout(resolve, 20));
    // Beside, the whole library came first: its first page, arriving after it, is never shown.
    expect(shownPages.includes(FIRST_PAGE_BOOKS)).toBe(!beside);
    expect(store.getSnapshot()).toMatchObject({ loading: false, firstPage: [] });
    expect(store.getSnapshot().books).toHaveLength(FIRST_PAGE_BOOKS + 5);
  },
);
test.each([
  { opening: "opens", shown: true },
  { opening: "fails", shown: false },
])("the first page is read while the store is still opening and shown with the store only once it $opening", async ({ opening, shown }) => {
  const repository = newRepository();
  await repository.bulkPutBooks([makeBook({ id: "a" }), makeBook({ id: "b" })]);
  const opened = deferred();
  const openRepository = () => opened.promise.then(() => (opening === "opens" ? repository : Promise.reject(new Error("marker not taken"))));
  const read = deferred();
  const readFirstPage = async (store: LibraryRepository) => {
    const books = await store.listBooks();
    read.release();
    return books;
  };
  const store = new LibraryStore(openRepository, readFirstPage, undefined, async () => repository);
  const updates: { firstPage: number; repository: boolean }[] = [];
  store.subscribe(() => updates.push({ firstPage: store.getSnapshot().firstPage.length, repository: store.getSnapshot().repository !== undefined }));
  const refreshing = store.refresh();
  await read.promise;
  expect(updates).toEqual([]);
  opened.release();
  if (shown) {
    await refreshing;
    expect(updates[0]).toEqual({ firstPage: 2, repository: true });
    expect(store.getSnapshot()).toMatchObject({ loading: false, storageKind: "indexeddb" });
  } else {
    await expect(refreshing).rejects.toThrow("marker not taken");
    expect(updates).toEqual([]);
    expect(store.getSnapshot()).toMatchObject({ loading: true, firstPage: [] });
    expect(store.getSnapshot().repository).toBeUndefined();
  }
});

test.each([{ load: "shows its first page" }, { load: "fails before any page" }])(
  "the first screen counts as drawn only once the first load $load",
  async ({ load }) => {
    const wholeRead = deferred();
    const firstPage = deferred();
    const { repository, held } = await heldWholeRead(wholeRead.promise);
    const readFirstPage = async () => {
      await firstPage.promise;
      if (load !== "shows its first page") throw new Error("disk I/O error");
      return (await repository.listBooks()).slice(0, FIRST_PAGE_BOOKS);
    };
    const opening = load === "shows its first page" ? async () => held : async () => Promise.reject(new Error("disk I/O error"));
    const store = new LibraryStore(opening, readFirstPage);
    const logged = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let drawn = false;
    void store.firstScreenDrawn().then(() => (drawn = true));
    store.loadOnce();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(drawn).toBe(load !== "shows its first page");
    firstPage.release();
    await store.firstScreenDrawn();
    logged.mockRestore();
    expect(store.getSnapshot().loading).toBe(true);
    expect(store.getSnapshot().firstPage).toHaveLength(load === "shows its first page" ? FIRST_PAGE_BOOKS : 0);
    wholeRead.release();
  },
);
