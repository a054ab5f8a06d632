// The browser store counts each author's books from its author index alone; over generated libraries
// stored as written by hand (equal authors, blank ones, numbers, none at all, equal ids in other
// case) the counts equal a plain count over every stored book, whether the first authors come in one
// request (of any size) and a cursor walks the rest, or a browser without that request walks them all.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { IDBFactory, IDBIndex, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "./indexedDbRepository";
import { generatedLibrary, generator } from "../../test/randomLibrary";

const oddAuthors = ["Ann", "ann", "Ann ", "", 7, "7", null, "Émile", "Zoë", "z", undefined];

const readings = [
  { reading: "a request for the first author, a cursor for the rest", authorsAtOnce: 1, recordReads: true },
  { reading: "requests for a few authors at once", authorsAtOnce: 3, recordReads: true },
  { reading: "the store's own request size", authorsAtOnce: undefined, recordReads: true },
  { reading: "a cursor step per author, without the request", authorsAtOnce: undefined, recordReads: false },
];

describe.each(readings)("$reading", ({ authorsAtOnce, recordReads }) => {
  const recordRead = Object.getOwnPropertyDescriptor(IDBIndex.prototype, "getAllRecords")!;
  beforeAll(() => {
    if (!recordReads) delete (IDBIndex.prototype as { getAllRecords?: unknown }).getAllRecords;
  });
  afterAll(() => Object.defineProperty(IDBIndex.prototype, "getAllRecords", recordRead));

  test.each([
    [41, 1],
    [42, 2],
    [43, 30],
    [44, 90],
    [45, 200],
  ])("author counts from the index equal a plain count over the stored books (seed %i, %i books)", async (seed, size) => {
    const g = generator(seed);
    const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, authorsAtOnce });
    const table = (repository as unknown as { db: { books: { put(book: unknown): Promise<unknown>; toArray(): Promise<Record<string, unknown>[]> } } }).db
      .books;
    expect(await repository.countBooksByAuthor()).toEqual(new Map());
    for (const [i, book] of generatedLibrary(g, size).entries()) {
      const raw: Record<string, unknown> = { ...book, id: g.random() < 0.2 ? `B${i}` : book.id };
      if (g.random() < 0.4) raw.author = g.pick(oddAuthors);
      if (raw.author === undefined) delete raw.author;
      await table.put(raw);
    }
    // An author whose books come last in the index's order, several of them.
    for (const id of ["last-1", "last-2", "last-3"]) await table.put({ ...generatedLibrary(g, 1)[0], id, author: "\uffff" });
    const plain = new Map<string, number>();
    for (const book of await table.toArray()) if (typeof book.author === "string") plain.set(book.author, (plain.get(book.author) ?? 0) + 1);
    const counts = await repository.countBooksByAuthor();
    expect(new Map([...counts].sort())).toEqual(new Map([...plain].sort()));
    repository.close();
  });
});
