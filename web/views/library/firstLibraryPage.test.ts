// The first page read before the whole library is the start of the order the whole library opens in,
// on both stores (the SQLite store through the host's real database service).
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import type { Book } from "../../data/records/records";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "../../data/store/sqliteRepository";
import { load } from "../../data/desktop/sql";
import { useHarnessInSuite } from "../../test/hostHarness";
import { makeBook } from "../../test/fixtures";
import { filterLibrary } from "./libraryFilter";
import { openingSort, readFirstLibraryPage } from "./firstLibraryPage";

useHarnessInSuite({ beforeAll, afterAll });
let databases = 0;

const stores: { name: string; open(): Promise<LibraryRepository> }[] = [
  { name: "indexeddb", open: async () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange }) },
  {
    name: "sqlite",
    async open() {
      databases += 1;
      const db = await load(`sqlite:first-page-${databases}.db`);
      for (const statement of TABLE_STATEMENTS) await db.execute(statement);
      return new SqliteRepository(db);
    },
  },
];

function randomSource(seed: number) {
  let state = seed >>> 0;
  return () => {
    state = (state * 1664525 + 1013904223) >>> 0;
    return state / 2 ** 32;
  };
}

// Equal sort keys written differently, blank and absent authors, authors that are not text, every script.
const authors = [
  "Ursula K. Le Guin",
  "Le Guin, Ursula K.",
  "ursula k. le guin",
  "Martin Luther King Jr.",
  "Plato",
  "De Gaulle",
  "Brown",
  "Browne",
  "Gabriel García Márquez",
  "Gabriel Garcia Marquez",
  "Émile Zola",
  "Лев Толстой",
  "村上 春樹",
  "",
  "   ",
  undefined,
  42,
];
const titles = ["Dune", "dune", "Book 2", "Book 10", "", "Zebra", "alpha", "Alpha", "Ωmega", undefined];

function generatedLibrary(seed: number, count: number, authorPool: readonly unknown[]): Book[] {
  const random = randomSource(seed);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  return Array.from({ length: count }, (_, i) =>
    makeBook({
      id: `b${Math.floor(random() * 1e6)}-${i}`,
      title: pick(titles) as string,
      author: pick(authorPool) as string,
      updatedAt: `2024-01-0${1 + Math.floor(random() * 3)}T00:00:00.000Z`,
    }),
  );
}

/** The library view's opening list: every book, unfiltered, in the opening sort, from the whole read. */
async function openingOrder(repository: LibraryRepository): Promise<string[]> {
  const books = await repository.listBooks();
  const listed = filterLibrary({
    books,
    shelves: [],
    statusFilter: "all",
    shelfFilter: "all",
    searchText: "",
    namesByBook: new Map(),
    sortKey: openingSort.key,
    sortDirection: openingSort.direction,
    matchesAdvancedFilter: () => true,
  });
  return listed.map((book) => book.id);
}

const libraries = [
  { name: "every kind of author", seed: 7, count: 300, authorPool: authors },
  { name: "a few prolific authors", seed: 11, count: 200, authorPool: ["Plato", "plato", "Le Guin, Ursula K.", "Ursula K. Le Guin"] },
  { name: "mostly without an author", seed: 13, count: 60, authorPool: ["", undefined, "   ", 42, undefined, "Zola"] },
  { name: "one author", seed: 17, count: 40, authorPool: ["Plato"] },
  { name: "no books", seed: 19, count: 0, authorPool: authors },
];

describe.each(stores)("the first page on the $name store", (store) => {
  test.each(libraries)("is the start of the opening order: $name", async ({ seed, count, authorPool }) => {
    const repository = await store.open();
    await repository.bulkPutBooks(generatedLibrary(seed, count, authorPool));
    const order = await openingOrder(repository);
    for (const limit of [1, 8, 23, 48, 400]) {
      expect(
        (await readFirstLibraryPage(repository, limit)).map((book) => book.id),
        `first ${limit}`,
      ).toEqual(order.slice(0, limit));
    }
  });
});
