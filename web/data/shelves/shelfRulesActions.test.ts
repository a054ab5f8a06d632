import { describe, expect, test } from "vitest";
import { deleteShelfQuestion, nextShelfOrder, shelfHandlers, type ShelfWriter } from "./shelfRulesActions";
import { sortShelves, type Book, type Shelf } from "../records/records";
import { makeBook, makeShelf } from "../../test/fixtures";

const NOW = "2025-03-04T05:06:07.000Z";

/** An in-memory shelf list that, like the browser store, refuses a second shelf of exactly the same name. */
function shelfLibrary(initial: Shelf[], books: Book[] = []) {
  let shelves = sortShelves(initial);
  const writes: string[] = [];
  const put = (shelf: Shelf) => {
    if (shelves.some((other) => other.id !== shelf.id && other.name === shelf.name)) {
      throw new Error("ConstraintError: name");
    }
    shelves = sortShelves([...shelves.filter((other) => other.id !== shelf.id), shelf]);
  };
  const writer: ShelfWriter = {
    async putShelf(shelf) {
      writes.push(`put ${shelf.name}`);
      put(shelf);
    },
    async bulkPutShelves(list) {
      writes.push(`bulk ${list.length}`);
      list.forEach(put);
    },
    async deleteShelf(id) {
      writes.push(`delete ${id}`);
      shelves = shelves.filter((shelf) => shelf.id !== id);
    },
  };
  const events: string[] = [];
  let answer = true;
  const questions: string[] = [];
  let ids = 0;
  const handlers = shelfHandlers({
    writer,
    shelves: () => shelves,
    books: () => books,
    confirm: (question) => {
      questions.push(question);
      return answer;
    },
    startSync: () => void events.push("sync"),
    onShelfDeleted: (shelf) => events.push(`deleted ${shelf.id}`),
    clock: () => new Date(NOW),
    newId: () => `new-${++ids}`,
  });
  return {
    handlers,
    writes,
    events,
    questions,
    shelves: () => shelves,
    decline: () => {
      answer = false;
    },
  };
}

const fantasy = makeShelf({ id: "fantasy", name: "Fantasy", kind: "manual", order: 0 });
const smartRead = makeShelf({ id: "smart", name: "Finished", kind: "smart", order: 1, ruleGroups: [] });

describe("handleCreateShelf", () => {
  test.each(["fantasy", " Fantásy ", "FANTASY"])("a regular shelf named %j reuses the manual “Fantasy” without writing", async (name) => {
    const library = shelfLibrary([fantasy]);
    await expect(library.handlers.handleCreateShelf(name, { kind: "manual" })).resolves.toBe(fantasy);
    await expect(library.handlers.handleCreateShelf(name)).resolves.toBe(fantasy);
    expect(library.writes).toEqual([]);
    expect(library.events).toEqual([]);
  });

  test.each<[string, Shelf, string, { kind?: string }]>([
    ["a smart shelf under a regular shelf's name", fantasy, "fantasy", { kind: "smart" }],
    ["a regular shelf under a smart shelf's name", smartRead, "finished", { kind: "manual" }],
  ])("%s fails naming the stored shelf, and nothing reaches the store", async (_name, existing, name, template) => {
    const library = shelfLibrary([existing]);
    await expect(library.handlers.handleCreateShelf(name, template)).rejects.toThrow(`A shelf named “${existing.name}” already exists.`);
    expect(library.writes).toEqual([]);
  });

  test("a new shelf is trimmed, goes last, carries its template and triggers a sync", async () => {
    const library = shelfLibrary([fantasy, { ...smartRead, order: 7 }, makeShelf({ id: "odd", name: "Odd", order: Number.NaN })]);
    const groups = [{ id: "g", match: "all", rules: [{ id: "r", field: "owned", operator: "is_true", value: "" }] }];
    const shelf = await library.handlers.handleCreateShelf("  Owned  ", { kind: "smart", match: "any", ruleGroups: groups });
    expect(shelf).toEqual({
      id: "new-1",
      name: "Owned",
      order: 9,
      kind: "smart",
      match: "any",
      ruleGroups: groups,
      createdAt: NOW,
      updatedAt: NOW,
    });
    expect(shelf.ruleGroups).not.toBe(groups);
    expect(library.events).toEqual(["sync"]);
  });

  test("the first shelf gets order 0 and a regular shelf has no rule fields", async () => {
    const library = shelfLibrary([]);
    const shelf = await library.handlers.handleCreateShelf("Loved");
    expect(shelf).toEqual({ id: "new-1", name: "Loved", order: 0, kind: "manual", createdAt: NOW, updatedAt: NOW });
    expect(nextShelfOrder([])).toBe(0);
  });
});

describe("handleUpdateShelf", () => {
  test("renaming to another shelf's name in other letters fails naming that shelf", async () => {
    const library = shelfLibrary([fantasy, smartRead]);
    await expect(library.handlers.handleUpdateShelf({ ...smartRead, name: "FANTÁSY" })).rejects.toThrow("A shelf named “Fantasy” already exists.");
    expect(library.writes).toEqual([]);
  });

  test("a shelf may keep or re-case its own name", async () => {
    const library = shelfLibrary([fantasy]);
    await library.handlers.handleUpdateShelf({ ...fantasy, name: "FANTASY" });
    expect(library.shelves()[0].name).toBe("FANTASY");
    expect(library.events).toEqual(["sync"]);
  });
});

describe("handleReorderShelves", () => {
  test("numbers every shelf 0 to n-1 in the given order under one time", async () => {
    const library = shelfLibrary([
      makeShelf({ id: "a", name: "A", order: 3 }),
      makeShelf({ id: "b", name: "B", order: 10 }),
      makeShelf({ id: "c", name: "C" }),
    ]);
    const [a, b, c] = library.shelves();
    await library.handlers.handleReorderShelves([c, a, b]);
    expect(library.shelves().map((s) => [s.id, s.order, s.updatedAt])).toEqual([
      ["c", 0, NOW],
      ["a", 1, NOW],
      ["b", 2, NOW],
    ]);
    expect(library.writes).toEqual(["bulk 3"]);
  });
});

describe("handleDeleteShelf", () => {
  const onShelf = (n: number) => Array.from({ length: n }, (_, i) => makeBook({ id: `b${i}`, shelfIds: ["fantasy"] }));

  test.each<[string, Shelf, number, string]>([
    ["a smart shelf", smartRead, 0, "Delete the “Finished” smart shelf? Its rules will be removed; no books will be changed."],
    ["an empty regular shelf", fantasy, 0, "Delete the “Fantasy” shelf? The books themselves will not be deleted."],
    ["a regular shelf with one book", fantasy, 1, "Delete the “Fantasy” shelf? It will be removed from 1 book. The books themselves will not be deleted."],
    ["a regular shelf with three books", fantasy, 3, "Delete the “Fantasy” shelf? It will be removed from 3 books. The books themselves will not be deleted."],
  ])("asks about %s", async (_name, shelf, count, question) => {
    expect(deleteShelfQuestion(shelf, count)).toBe(question);
    const library = shelfLibrary([shelf], onShelf(count));
    await library.handlers.handleDeleteShelf(shelf);
    expect(library.questions).toEqual([question]);
  });

  test("confirmed, the shelf goes, the filter hook runs, then the sync", async () => {
    const library = shelfLibrary([fantasy, smartRead], onShelf(2));
    await library.handlers.handleDeleteShelf(fantasy);
    expect(library.shelves().map((s) => s.id)).toEqual(["smart"]);
    expect(library.events).toEqual(["deleted fantasy", "sync"]);
  });

  test("declined, nothing happens", async () => {
    const library = shelfLibrary([fantasy]);
    library.decline();
    await library.handlers.handleDeleteShelf(fantasy);
    expect(library.writes).toEqual([]);
    expect(library.events).toEqual([]);
  });
});
