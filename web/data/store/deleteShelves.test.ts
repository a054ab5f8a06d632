import { describe, expect, test, vi } from "vitest";
import { bothStores } from "../../test/bothStores";
import { makeBook, makeShelf } from "../../test/fixtures";
import { generatedLibrary, generator } from "../../test/randomLibrary";
import { PUT_BOOK } from "./sqliteRepository";
import { withoutShelves } from "./libraryRepository";
import { normalizeBook, type Book } from "../records/records";
import type { SqlDatabase } from "../desktop/sql";

const now = "2026-05-04T10:00:00.000Z";
const old = "2025-01-01T00:00:00.000Z";

describe.each(bothStores())("deleting several shelves at once ($name store)", (store) => {
  test("ends as deleting each with its tombstone: the ids leave every book that lists them, stamped, in one pass", async () => {
    const repository = await store.open(() => new Date(now));
    await repository.bulkPutShelves(["s1", "s2", "s3"].map((id, order) => makeShelf({ id, name: id, order })));
    await repository.bulkPutBooks([
      makeBook({ id: "both", shelfIds: ["s1", "s3", "s2"], updatedAt: old }),
      makeBook({ id: "one", shelfIds: ["s2"], updatedAt: old }),
      makeBook({ id: "other", shelfIds: ["s3"], updatedAt: old }),
      makeBook({ id: "none", updatedAt: old }),
    ]);
    await repository.deleteShelves(["s1", "s2"]);
    const books = Object.fromEntries((await repository.listBooks()).map((book) => [book.id, [book.shelfIds, book.updatedAt]]));
    expect(books).toEqual({ both: [["s3"], now], one: [[], now], other: [["s3"], old], none: [[], old] });
    expect((await repository.listShelves()).map((shelf) => shelf.id)).toEqual(["s3"]);
    expect((await repository.listShelfTombstones()).sort((a, b) => a.id.localeCompare(b.id))).toEqual([
      { id: "s1", deletedAt: now },
      { id: "s2", deletedAt: now },
    ]);
  });
});

describe("the SQLite store's shelf deletion", () => {
  const [sqlite] = bothStores();
  const oddShelfIds = [["s1", "s1"], "s1", ["S1", "s1 "], [1, "s2"], { a: "s1" }, [], null, ['s"1', "s1"], ["ß", "s2"]];

  test("reads only the books that may list the shelves, and ends as the plain rule over every book, odd stored lists among them", async () => {
    for (const seed of [21, 22, 23]) {
      const g = generator(seed);
      const repository = await sqlite.open(() => new Date(now));
      const db = (repository as unknown as { db: SqlDatabase }).db;
      const books = generatedLibrary(g, 40).map((book, i) => {
        const raw: Record<string, unknown> = { ...book, shelfIds: i % 3 === 0 ? g.pick(oddShelfIds) : [g.pick(["s1", "s2", "s3", "m1"])] };
        if (g.random() < 0.1) delete raw.shelfIds;
        return raw;
      });
      // Stored as written by hand, so no normalising on the way in hides an odd form.
      for (const book of books) await db.execute(PUT_BOOK, [book.id, JSON.stringify(book), book.updatedAt]);
      const before = await repository.listBooks();
      const gone = g.random() < 0.5 ? ["s1"] : ["s1", "s2"];
      let rowsRead = 0;
      const select = db.select.bind(db);
      db.select = async <T>(query: string, values?: unknown[]) => {
        const rows = await select<T>(query, values);
        rowsRead += rows.length;
        return rows;
      };
      if (gone.length === 1) await repository.deleteShelf(gone[0]);
      else await repository.deleteShelves(gone);
      db.select = select;
      expect(rowsRead).toBeLessThan(books.length);
      const plain = before.map((book) => withoutShelves(normalizeBook(book), new Set(gone), now) ?? book);
      const byId = (list: Book[]) => [...list].sort((a, b) => (a.id < b.id ? -1 : 1));
      expect(byId(await repository.listBooks())).toEqual(byId(plain));
    }
  });
});

describe("the browser store's shelf deletion", () => {
  const [, browser] = bothStores();
  const oddShelfIds = [["s1", "s1"], "s1", ["S1", "s1 "], [1, "s2"], { a: "s1" }, [], null, ["s1", "s2", "s3"], ["ß", "s2"]];

  test("reads the books through the shelf-list index, not every book, and ends as the plain rule over every book, odd stored lists among them", async () => {
    for (const seed of [31, 32, 33, 34]) {
      const g = generator(seed);
      const repository = await browser.open(() => new Date(now));
      const table = (repository as unknown as { db: { books: { put(book: unknown): Promise<unknown>; toArray(): Promise<Book[]> } } }).db.books;
      const books = generatedLibrary(g, 40).map((book, i) => {
        const raw: Record<string, unknown> = { ...book, shelfIds: i % 3 === 0 ? g.pick(oddShelfIds) : [g.pick(["s1", "s2", "s3", "m1"])] };
        if (g.random() < 0.1) delete raw.shelfIds;
        return raw;
      });
      // Stored as written by hand, so no normalising on the way in hides an odd form.
      for (const book of books) await table.put(book);
      const stored = await table.toArray();
      const gone = g.pick([["s1"], ["s1", "s2"], ["s2", "s1", "s2"], ["m1", "none"]]);
      const wholeReads = vi.spyOn(table, "toArray");
      if (gone.length === 1) await repository.deleteShelf(gone[0]);
      else await repository.deleteShelves(gone);
      expect(wholeReads).not.toHaveBeenCalled();
      wholeReads.mockRestore();
      const plain = stored.map((book) => normalizeBook(withoutShelves(book, new Set(gone), now) ?? book));
      const byId = (list: Book[]) => [...list].sort((a, b) => (a.id < b.id ? -1 : 1));
      expect(byId(await repository.listBooks())).toEqual(byId(plain));
    }
  });
});
