// The shelf membership and the opening order prepared page by page as the whole library is read,
// against a cold plain pass and a plain sort over the whole library once it is in: on both stores (SQLite through the host's real
// database service, the browser store on fake-indexeddb), pages of random sizes, books of every script
// with missing values and equal keys, and writes landing during the read (through the state, which
// reads again, and straight into the store, so a rewritten book comes in two pages).
import { describe, expect, test } from "vitest";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { LibraryStore } from "../../data/store/libraryState";
import { shelfMembership, type ShelfMembership } from "../../data/shelves/shelfRules";
import type { Book } from "../../data/records/records";
import { readInPagesOf, someTurns } from "../../test/readInPages";
import { bothStores } from "../../test/bothStores";
import { editedBook, generatedBook, generatedShelves, generator, renamedShelves, type Generator } from "../../test/randomLibrary";
import { libraryReadFollower } from "./libraryReadFollower";
import { keepShelfMembership, shelfMembershipAfterEdit } from "./shelfMembershipAfterEdit";
import { sortedLibrary } from "./libraryOrder";
import { compareBooksForSort } from "./librarySort";
import { openingSort } from "./firstLibraryPage";
import type { LibraryLists } from "../../data/records/libraryLists";

let added = 0;
const freshBook = (g: Generator) => generatedBook(g, `n${(added += 1)}`);

/** One random write: through the state (its read starts again) or straight into the store. */
async function writeDuringRead(g: Generator, state: LibraryStore, repository: LibraryRepository, known: readonly Book[]): Promise<void> {
  const roll = g.random();
  if (roll < 0.1) return state.bulkPutShelves(renamedShelves(g, await repository.listShelves()));
  if (roll < 0.25) return state.bulkPutShelves(generatedShelves(g));
  if (roll < 0.35) return state.putBook(freshBook(g));
  if (roll < 0.45) return state.deleteBook(g.pick(known).id);
  if (roll < 0.8) return repository.bulkPutBooks(Array.from({ length: 1 + Math.floor(g.random() * 5) }, () => editedBook(g, g.pick(known))));
  return repository.bulkPutBooks([freshBook(g)]);
}

const entries = <T>(map: ReadonlyMap<string, T>) => [...map].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
const plain = (membership: ShelfMembership) => ({ names: entries(membership.shelfNames), counts: entries(membership.bookCounts) });
const { key, direction } = openingSort;
const plainOrder = (books: readonly Book[], names: ShelfMembership["shelfNames"]) =>
  books
    .map((_, i) => i)
    .sort((a, b) => compareBooksForSort(books[a], books[b], key, direction, names) || a - b)
    .map((i) => books[i].id);

describe.each(bothStores())("$name store", (store) => {
  test("the membership and order built as the pages arrive equal a cold pass over the whole library", async () => {
    let writesDuringRead = 0;
    for (let seed = 1; seed <= 16; seed += 1) {
      const g = generator(300 + seed);
      const repository = await store.open();
      await repository.bulkPutBooks(Array.from({ length: 20 + Math.floor(g.random() * 60) }, () => freshBook(g)));
      await repository.bulkPutShelves(generatedShelves(g));
      const known = await repository.listBooks();
      const pageSize = 1 + Math.floor(g.random() * 9);
      const paged = readInPagesOf(repository, pageSize);
      const kept: { library: LibraryLists; membership: ShelfMembership }[] = [];
      const follower = libraryReadFollower((books, shelves, tests, membership) => {
        kept.push({ library: { books: [...books], shelves: [...shelves], goals: [] }, membership });
        keepShelfMembership(books, shelves, tests, membership);
      });
      const state = new LibraryStore(async () => paged, undefined, follower);
      let reading = true;
      const refreshing = state.refresh(paged).finally(() => (reading = false));
      const writes: Promise<void>[] = [];
      for (let n = 1 + Math.floor(g.random() * 4); n > 0; n -= 1) {
        await someTurns(g, 5);
        if (reading) writesDuringRead += 1;
        writes.push(writeDuringRead(g, state, repository, known));
      }
      await refreshing;
      await Promise.allSettled(writes);

      const { books, shelves } = state.getSnapshot();
      const last = kept.at(-1);
      expect(last, `seed ${seed}: the whole read was followed`).toBeDefined();
      // What the writes through the state changed afterwards is the library page's own edit path.
      const read = last!.library;
      expect(read.books.length, `seed ${seed}`).toBeGreaterThan(0);
      expect(plain(last!.membership), `seed ${seed}, pages of ${pageSize}`).toEqual(plain(shelfMembership(read.books, read.shelves)));
      const order = sortedLibrary(read.books, key, direction, last!.membership.shelfNames).books.map((book) => book.id);
      expect(order, `seed ${seed}, pages of ${pageSize}`).toEqual(plainOrder(read.books, last!.membership.shelfNames));
      // The state's own lists, after the writes, still read as the plain rule gives them.
      expect(plain(shelfMembershipAfterEdit(books, shelves))).toEqual(plain(shelfMembership(books, shelves)));
    }
    expect(writesDuringRead).toBeGreaterThan(5);
  });
});

describe("a read whose lists are not the books it handed over", () => {
  const g = generator(77);
  const found = Array.from({ length: 40 }, () => freshBook(g));
  const shelves = generatedShelves(g);
  test.each<[string, (books: Book[]) => Book[]]>([
    ["a copy that never came as a page", (books) => books.map((book) => ({ ...book, shelfIds: ["m1", "m2", "m3"] }))],
    ["a book that came is left out", (books) => books.slice(1)],
    ["a book that never came", (books) => [...books, freshBook(g)]],
    ["a book listed twice", (books) => [...books, books[5]]],
  ])("%s: the membership is worked out from the lists", (_, listed) => {
    let membership: ShelfMembership | undefined;
    const follower = libraryReadFollower((_books, _shelves, _tests, kept) => (membership = kept));
    follower.start();
    follower.page(found.slice(0, 25));
    follower.shelves(shelves);
    follower.page(found.slice(25));
    const books = listed(found);
    follower.end({ books, shelves, goals: [] });
    expect(plain(membership!)).toEqual(plain(shelfMembership(books, shelves)));
  });
});
