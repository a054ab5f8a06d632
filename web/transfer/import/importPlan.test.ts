import { readFileSync } from "node:fs";
import { describe, expect, test } from "vitest";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { Book, Shelf } from "../../data/records/records";
import { parseGoodreadsCsv } from "./goodreadsCsv";
import { parseLibraryThingJson } from "./libraryThingJson";
import { fixedSources } from "../../test/importFiles/readerSources";
import { buildImportPlan } from "./importPlan";
import type { ImportBatch } from "./importBatch";

const planTime = "2026-05-02T08:00:00.000Z";
const planSources = () => {
  let next = 0;
  return { clock: () => new Date(planTime), newId: () => `shelf-${(next += 1)}` };
};
const fixture = (name: string) => new Blob([readFileSync(new URL(`../../test/importFiles/${name}`, import.meta.url), "utf8")]);
const goodreads = () => parseGoodreadsCsv(fixture("goodreads-24-columns.csv"), fixedSources());
const old = "2025-01-01T00:00:00.000Z";

const library: Book[] = [
  makeBook({ id: "lib-war", title: "Война и мир", author: "Лев Толстой", status: "read", updatedAt: old }),
  makeBook({ id: "lib-anna", title: "Анна Каренина", author: "Лев Толстой", updatedAt: old }),
  makeBook({ id: "twin-a", title: "Harbor", author: "Someone", isbn: "9781401249007", updatedAt: old }),
  makeBook({ id: "twin-b", title: "Harbor copy", author: "Someone Else", isbn: "9781401249007", updatedAt: old }),
];
const shelves: Shelf[] = [
  makeShelf({ id: "scifi", name: "Sci-Fi", kind: "manual", order: 0 }),
  makeShelf({ id: "smart-fav", name: "Favourites", kind: "smart", order: 1, match: "any", ruleGroups: [] }),
];

describe("a Goodreads plan against the library", () => {
  test("counts, rows and changes follow the matches", async () => {
    const plan = buildImportPlan(await goodreads(), library, shelves, planSources());
    expect(plan).toMatchObject({
      source: "goodreads",
      sourceName: "Goodreads",
      total: 3,
      createdBooks: 2,
      updatedBooks: 1,
      ambiguousBooks: 1,
      createdShelves: 2,
      goalChanges: [],
    });
    expect(plan.warnings).toHaveLength(1);
    expect(plan.preview).toEqual([
      { title: "Night Harbor", author: "Mara Quill", action: "ambiguous-new" },
      { title: "Война и мир", author: "Лев Толстой", action: "update", matchedTitle: "Война и мир" },
      { title: "Collected Stories (Tide Cycle #3)", author: "Mara Quill", action: "new" },
    ]);
    expect(plan.shelfChanges.map((change) => change.after)).toEqual([
      { id: "shelf-1", name: "favourites (Imported)", kind: "manual", createdAt: planTime, updatedAt: planTime },
      { id: "shelf-2", name: "abandoned", kind: "manual", createdAt: planTime, updatedAt: planTime },
    ]);
    const [ambiguous, war, fresh] = plan.bookChanges;
    expect(plan.bookChanges).toHaveLength(3);
    expect(ambiguous).toEqual({ id: "id-1", after: expect.objectContaining({ shelfIds: ["scifi", "shelf-1"], updatedAt: planTime }) });
    expect(war.before).toBe(library[0]);
    expect(war.after).toMatchObject({ id: "lib-war", status: "read", shelfIds: ["shelf-2"], sourceIds: { goodreads: "200002" }, updatedAt: planTime });
    expect(fresh).toEqual({ id: "id-3", after: expect.objectContaining({ title: "Collected Stories (Tide Cycle #3)", updatedAt: planTime }) });
  });

  test("the same file imported twice updates every book and creates nothing", async () => {
    const first = buildImportPlan(await goodreads(), library, shelves, planSources());
    const afterFirst = new Map(library.map((book) => [book.id, book]));
    for (const change of first.bookChanges) afterFirst.set(change.id, change.after);
    const shelvesAfter = [...shelves, ...first.shelfChanges.map((change) => change.after)];

    const second = buildImportPlan(await goodreads(), [...afterFirst.values()], shelvesAfter, planSources());
    expect(second.preview.map((row) => row.action)).toEqual(["update", "update", "update"]);
    expect(second).toMatchObject({ createdBooks: 0, updatedBooks: 3, ambiguousBooks: 0, createdShelves: 0 });
    expect(second.bookChanges.map((change) => change.id)).toEqual(["id-1", "lib-war", "id-3"]);
  });
});

test("rows of one file with one ISBN become one new book, and a smart shelf's name one imported shelf", () => {
  const batch: ImportBatch = {
    source: "goodreads",
    warnings: [],
    items: [
      { book: makeBook({ id: "c1", title: "Dune", author: "Frank Herbert", isbn: "9780441013593", tags: ["a"] }), shelfNames: ["FAVOURITES"] },
      { book: makeBook({ id: "c2", title: "Dune (Deluxe)", author: "F. Herbert", isbn: "9780441013593", tags: ["b"] }), shelfNames: [" favourites ", ""] },
    ],
  };
  const plan = buildImportPlan(batch, [], shelves, planSources());
  expect(plan.preview.map((row) => [row.action, row.matchedTitle])).toEqual([
    ["new", undefined],
    ["update", "Dune"],
  ]);
  expect(plan).toMatchObject({ createdBooks: 1, updatedBooks: 0, createdShelves: 1 });
  expect(plan.shelfChanges.map((change) => change.after.name)).toEqual(["FAVOURITES (Imported)"]);
  expect(plan.bookChanges).toEqual([{ id: "c1", after: expect.objectContaining({ title: "Dune", tags: ["a", "b"], shelfIds: ["shelf-1"] }) }]);
});

test("a LibraryThing entry matches only by its entry id", async () => {
  const twoTowers = makeBook({ id: "towers", title: "The Two Towers", author: "J. R. R. Tolkien", isbn: "9780618002238" });
  const fellowship = makeBook({ id: "ring", title: "Fellowship", author: "Tolkien", sourceIds: { librarything: "218734501" } });
  const batch = await parseLibraryThingJson(fixture("librarything.json"), fixedSources());
  const plan = buildImportPlan(batch, [twoTowers, fellowship], [], planSources());
  expect(plan.sourceName).toBe("LibraryThing");
  expect(plan.preview.map((row) => [row.title, row.action])).toEqual([
    ["The Two Towers", "new"],
    ["The Return of the King", "new"],
    ["Harry Potter and the Philosopher's Stone & more", "new"],
    ["Война и мир", "new"],
    ["The Fellowship of the Ring", "update"],
  ]);
  expect(plan).toMatchObject({ total: 5, createdBooks: 4, updatedBooks: 1, warnings: batch.warnings });
});

test("a library book merged earlier in the plan is found by the source id and ISBN the merge gave it", () => {
  const mort = makeBook({ id: "mort", title: "Mort", author: "Terry Pratchett", updatedAt: old });
  const item = (id: string, title: string) => ({
    book: makeBook({ id, title, author: "Terry Pratchett", sourceIds: { goodreads: "7" }, isbn: "9780552131063" }),
    shelfNames: [],
  });
  const batch: ImportBatch = { source: "goodreads", warnings: [], items: [item("c1", "Mort"), item("c2", "Mort: A Novel")] };
  const plan = buildImportPlan(batch, [mort], [], planSources());
  expect(plan.preview.map((row) => [row.action, row.matchedTitle])).toEqual([
    ["update", "Mort"],
    ["update", "Mort"],
  ]);
  expect(plan.bookChanges).toEqual([{ id: "mort", before: mort, after: expect.objectContaining({ sourceIds: { goodreads: "7" }, isbn: "9780552131063" }) }]);
});
