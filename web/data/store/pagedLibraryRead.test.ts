// The library read in pages against one plain whole read, on both stores (the SQLite store through
// the host's real database service, the browser store on fake-indexeddb): after random changes the
// pages give `listBooks`' list exactly, and a library state whose paged read meets writes ends as the
// store holds.
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import type { LibraryRepository } from "./libraryRepository";
import { IndexedDbRepository } from "./indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "./sqliteRepository";
import { LibraryStore } from "./libraryState";
import { load } from "../desktop/sql";
import { normalizeBook, sortShelves, type Book } from "../records/records";
import { readInPagesOf, someTurns } from "../../test/readInPages";
import { useHarnessInSuite } from "../../test/hostHarness";
import { editedBook, generatedBook, generator, type Generator } from "../../test/randomLibrary";
import { makeShelf } from "../../test/fixtures";

const now = "2030-01-01T00:00:00.000Z";
const clock = () => new Date(now);

useHarnessInSuite({ beforeAll, afterAll });
let databases = 0;

const stores: { name: string; open: () => Promise<LibraryRepository> }[] = [
  {
    name: "sqlite",
    async open() {
      databases += 1;
      const db = await load(`sqlite:paged-${databases}.db`);
      for (const statement of TABLE_STATEMENTS) await db.execute(statement);
      return new SqliteRepository(db, clock);
    },
  },
  { name: "indexeddb", open: async () => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock }) },
];

// Few stamps, so many books share one and their order rests on the store's own order; some not in the
// usual form, whose order is their texts'.
const stamps = ["2024-01-01T00:00:00.000Z", "2024-05-05T00:00:00.000Z", "2025-02-02T00:00:00.000Z", "2024-05-05T00:00:00Z", "2024-5-5", "ünknown"];
let added = 0;

const stamped = (g: Generator, book: Book): Book => ({ ...book, updatedAt: g.pick(stamps) });
const freshBook = (g: Generator): Book => {
  added += 1;
  return stamped(g, generatedBook(g, g.random() < 0.5 ? `n${added}` : `A-${String(added).padStart(4, "0")}`));
};

/** One random change made straight in the store: adds, edits (some to the same stamp), deletes, shelf deletions. */
async function changeStore(g: Generator, repository: LibraryRepository): Promise<void> {
  const books = await repository.listBooks();
  const roll = g.random();
  if (roll < 0.35 || books.length === 0) return repository.bulkPutBooks(Array.from({ length: 1 + Math.floor(g.random() * 6) }, () => freshBook(g)));
  if (roll < 0.7) return repository.bulkPutBooks(Array.from({ length: 1 + Math.floor(g.random() * 4) }, () => stamped(g, editedBook(g, g.pick(books)))));
  if (roll < 0.9) return repository.deleteBook(g.pick(books).id, g.random() < 0.5);
  return repository.deleteShelf(g.pick(["m1", "m2", "gone"]), g.random() < 0.5);
}

/** One random write through the library state, of the kinds whose change in memory is the store's own. */
function writeThroughState(g: Generator, state: LibraryStore, known: readonly Book[]): Promise<void> {
  const roll = g.random();
  if (roll < 0.3 || known.length === 0) return state.putBook(normalizeBook(freshBook(g)));
  if (roll < 0.6) return state.bulkPutBooks([normalizeBook(stamped(g, editedBook(g, g.pick(known))))]);
  if (roll < 0.8) return state.deleteBook(g.pick(known).id);
  if (roll < 0.9) return state.putShelf(makeShelf({ id: `s${Math.floor(g.random() * 4)}`, name: `Shelf ${added}`, order: Math.floor(g.random() * 3) }));
  return state.deleteShelf(g.pick(["m1", "m2", "s1"]), g.random() < 0.5);
}

// As JSON: a book written through the state is held as it was passed in, with values JSON leaves out.
const byId = (books: readonly Book[]) => JSON.parse(JSON.stringify([...books].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0))));

describe.each(stores)("$name store", (store) => {
  test("read in pages of any size after any changes, the books are listBooks' list, in its order", async () => {
    for (let seed = 1; seed <= 12; seed += 1) {
      const g = generator(seed);
      const repository = await store.open();
      await repository.bulkPutBooks(Array.from({ length: Math.floor(g.random() * 40) }, () => freshBook(g)));
      for (let step = 0; step < 6; step += 1) {
        await changeStore(g, repository);
        const pageSize = 1 + Math.floor(g.random() * 15);
        expect(await repository.listBooksInPages(pageSize), `seed ${seed}, step ${step}, pages of ${pageSize}`).toStrictEqual(await repository.listBooks());
      }
    }
  });

  test("a library state whose paged read meets writes ends as one plain read of the store", async () => {
    let writesDuringRead = 0;
    for (let seed = 1; seed <= 10; seed += 1) {
      const g = generator(100 + seed);
      const repository = await store.open();
      await repository.bulkPutBooks(Array.from({ length: 20 + Math.floor(g.random() * 30) }, () => freshBook(g)));
      await repository.bulkPutShelves([makeShelf({ id: "m1", name: "One", order: 0 }), makeShelf({ id: "m2", name: "Two", order: 1 })]);
      const known = await repository.listBooks();
      const pageSize = 1 + Math.floor(g.random() * 4);
      const paged = readInPagesOf(repository, pageSize);
      const state = new LibraryStore(async () => paged);
      let reading = true;
      const refreshing = state.refresh(paged).finally(() => (reading = false));
      const writes: Promise<void>[] = [];
      for (let n = 1 + Math.floor(g.random() * 4); n > 0; n -= 1) {
        await someTurns(g);
        if (reading) writesDuringRead += 1;
        writes.push(writeThroughState(g, state, known));
      }
      await Promise.all([refreshing, ...writes]);

      const { books, shelves, goals } = state.getSnapshot();
      const stored = await repository.listBooks();
      expect(new Set(books.map((book) => book.id)).size, `seed ${seed}: each book once`).toBe(books.length);
      // A shelf deletion of the reader's own restamps the stored books; the list in memory keeps the old stamp.
      const restamped = new Set(stored.filter((book) => book.updatedAt === now).map((book) => book.id));
      const inMemory = books.map((book) => normalizeBook(restamped.has(book.id) ? { ...book, updatedAt: now } : book));
      expect(byId(inMemory), `seed ${seed}, pages of ${pageSize}`).toStrictEqual(byId(stored));
      expect(shelves, `seed ${seed}`).toStrictEqual(sortShelves(await repository.listShelves()));
      expect(goals).toStrictEqual(await repository.listGoals());
    }
    // The writes must have met the read, or nothing was tested.
    expect(writesDuringRead).toBeGreaterThan(5);
  });
});

// The SQLite store's pages carry each book as JSON inside the host's answer; rows written by hand show
// that this reads every stored text as parsing it would, and a row that is not JSON fails the same way.
describe("sqlite store, rows as stored", () => {
  const rows = [
    `{"id":"a","title":"Caf\\u00e9 \u{1F4DA} \\ud800 \\"q\\"","author":"A","n":[1E5,-0,1.50,1e300],"x":{"y":[[[{}]]]},"updatedAt":"2024-01-01T00:00:00.000Z"}`,
    ` { "id" : "b" , "title" : "First" , "title" : "Second", "__proto__": {"polluted": true}, "updatedAt": "2024-01-01T00:00:00.000Z" } `,
    `{"id":"c","title":"\\u0000\\u001f\u007f","tags":["\\u2028","\\/"],"updatedAt":"2025-01-01T00:00:00.000Z"}`,
  ];
  const open = async () => {
    databases += 1;
    const db = await load(`sqlite:rows-${databases}.db`);
    for (const statement of TABLE_STATEMENTS) await db.execute(statement);
    return { db, repository: new SqliteRepository(db, clock) };
  };
  const put = (db: Awaited<ReturnType<typeof load>>, id: string, data: string) =>
    db.execute("INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)", [id, data, "2024-01-01T00:00:00.000Z"]);

  test("the pages hold what parsing each stored text gives", async () => {
    const { db, repository } = await open();
    for (const [i, data] of rows.entries()) await put(db, `r${i}`, data);
    const plain = await repository.listBooks();
    for (const pageSize of [1, 3, 10]) expect(await repository.listBooksInPages(pageSize)).toStrictEqual(plain);
  });

  // Rowids below one, far apart (ranges would not pay) and past what a number holds exactly.
  test.each([[[-5, 0, 3, 7, 8]], [[1, 2, 1e9]], [[1, 2 ** 53 + 2]]])("books at rowids %j read in pages are the plain read's", async (rowids) => {
    const { db, repository } = await open();
    for (const [i, rowid] of rowids.entries()) {
      await db.execute("INSERT INTO books (rowid, id, data, updated_at) VALUES ($1, $2, $3, $4)", [
        rowid,
        `r${i}`,
        JSON.stringify({ id: `r${i}`, title: `Book ${i}`, updatedAt: "2024-01-01T00:00:00.000Z" }),
        "2024-01-01T00:00:00.000Z",
      ]);
    }
    const plain = await repository.listBooks();
    expect(plain).toHaveLength(rowids.length);
    for (const pageSize of [1, 2, 5]) expect(await repository.listBooksInPages(pageSize)).toStrictEqual(plain);
  });

  test("until the read that goes first settles, one range is asked for ahead; then several", async () => {
    const { db } = await open();
    for (let i = 0; i < 20; i += 1) await put(db, `b${i}`, JSON.stringify({ id: `b${i}`, title: `Book ${i}` }));
    let inFlight = 0;
    let most = 0;
    const counted: typeof db = Object.create(db, {
      select: {
        value: async (query: string, values?: unknown[]) => {
          const range = query.includes("rowid <= $2");
          if (range) most = Math.max(most, (inFlight += 1));
          try {
            return await db.select(query, values);
          } finally {
            if (range) inFlight -= 1;
          }
        },
      },
    });
    const repository = new SqliteRepository(counted, clock);
    let release!: () => void;
    const first = new Promise<void>((resolve) => (release = resolve));
    const seen: number[] = [];
    const read = repository.listBooksInPages(
      2,
      () => {
        seen.push(most);
        if (seen.length === 4) release();
      },
      first,
    );
    expect(await read).toStrictEqual(await repository.listBooks());
    expect(seen.slice(0, 4).every((n) => n <= 2)).toBe(true);
    expect(most).toBeGreaterThan(2);
  });

  // Not JSON, JSON that is no book, and texts made to look like the answer's own structure around a
  // book, or whose bytes are no UTF-8 (stored by SQL, as the page cannot send such bytes): each reads in
  // pages exactly as the plain read reads it, or fails as it does, beside a book of its page.
  test.each([
    [`{"id":"broken","title":`],
    [`"just a text"`],
    [`{}],[{"id":"x","title":"Planted"}`],
    [`{"id":"x","title":"Planted"}]},{"position":1,"updated_at":"","book":[{"id":"y"}`],
    [`{"id":"x"}{"id":"y"}`],
    [`{"id":"x","title":"a\u0000b"}`],
    [`CAST(X'7B226964223A2278222C227469746C65223A22FF227D' AS TEXT)`],
    [`CAST(X'7B226964223A2278222C227469746C65223A22EDA080227D' AS TEXT)`],
  ])("a row of %s reads in pages as in the plain read", async (data) => {
    const { db, repository } = await open();
    await put(db, "ok", rows[0]);
    if (data.startsWith("CAST(")) await db.execute(`INSERT INTO books (id, data, updated_at) VALUES ('odd', ${data}, '2024-01-01T00:00:00.000Z')`);
    else await put(db, "odd", data);
    const outcome = (read: Promise<unknown>) =>
      read.then(
        (books) => books,
        (error: unknown) => `failed: ${String(error)}`,
      );
    const plain = await outcome(repository.listBooks());
    for (const pageSize of [1, 2]) expect(await outcome(repository.listBooksInPages(pageSize))).toStrictEqual(plain);
  });
});
