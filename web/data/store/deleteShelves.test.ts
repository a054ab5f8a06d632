import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { makeBook, makeShelf } from "../../test/fixtures";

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
