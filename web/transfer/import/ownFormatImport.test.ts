import { expect, test } from "vitest";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";
import type { Goal, Shelf } from "../../data/records/records";
import { buildOwnFormatPlan, importLibraryFile, mapImportedShelves, sameSmartRules, type ImportPlan } from "./ownFormatImport";
import { countingIds, newRepository, settableClock, textFile } from "../../test/libraryExportFixtures";

const importTime = "2024-06-01T10:00:00.000Z";
const sources = () => ({ clock: settableClock(importTime).clock, newId: countingIds() });

async function importInto(text: string, library = { books: [makeBook({ id: "kept" })], shelves: [] as Shelf[], goals: [] as Goal[] }) {
  const repository = newRepository();
  await repository.bulkPutBooks(library.books);
  await repository.bulkPutShelves(library.shelves);
  await repository.bulkPutGoals(library.goals);
  const plans: ImportPlan[] = [];
  const alerts: string[] = [];
  await importLibraryFile(textFile(text), {
    repository,
    setPendingPlan: (plan) => plans.push(plan),
    alert: (message) => alerts.push(message),
    ...sources(),
  });
  return { plans, alerts, stored: await repository.listBooks() };
}

test.each([
  ["a truncated file", '{"format":"leafmark","books":[{"id":"a","title":"Du', /^Could not import this file: This file is not valid JSON\.$/],
  ["an empty file", "", /^Could not import this file: This file is not valid JSON\.$/],
  ["a root of null", "null", /^Could not import this file: No books array found$/],
  ["a number", "42", /^Could not import this file: No books array found$/],
  ["books that are not a list", '{"books":{"0":{"id":"a"}}}', /^Could not import this file: No books array found$/],
  ["nesting deep enough to exhaust the parser", "[".repeat(200_000), /^Could not import this file: .+/],
])("%s is refused with an alert and changes nothing", async (_case, text, message) => {
  const { plans, alerts, stored } = await importInto(text);
  expect(plans).toEqual([]);
  expect(alerts).toHaveLength(1);
  expect(alerts[0]).toMatch(message);
  expect(stored.map((book) => book.id)).toEqual(["kept"]);
});

test("without an open repository the import asks to wait", async () => {
  const alerts: string[] = [];
  await importLibraryFile(textFile("[]"), { repository: undefined, setPendingPlan: () => {}, alert: (m) => alerts.push(m) });
  expect(alerts).toEqual(["Could not import this file: Your local library is still opening. Try again in a moment."]);
});

test("hostile members stay data: an own __proto__ is copied, never followed, and wrong types are coerced", async () => {
  const text = JSON.stringify({
    books: [
      null,
      "text",
      { id: "p", title: { x: 1 }, author: 7, shelfIds: "abc", readDates: "2020-01-01", pages: "300", rating: "many", tags: [1, null, "t"], owned: "yes" },
    ],
  }).replace('{"id":"p"', '{"__proto__":{"polluted":true,"title":"Injected"},"id":"p"');
  const { plans, alerts } = await importInto(text);
  expect(alerts).toEqual([]);
  const [plan] = plans;
  const book = plan.bookChanges[0].after;
  expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  expect(Object.getPrototypeOf(book)).toBe(Object.prototype);
  expect(Object.hasOwn(book, "__proto__")).toBe(true);
  expect(book).toMatchObject({ id: "p", title: "Untitled", author: "7", shelfIds: [], readDates: [], pages: 300, tags: ["1", "t"], owned: false });
  expect(book).not.toHaveProperty("rating");
  expect(plan.total).toBe(1);
  expect(plan.warnings.at(-1)).toBe("2 book entries were skipped because they are not book records.");
});

test("a bare list of books: missing members get their fallbacks and unknown shelf ids are dropped", () => {
  const library = deepFreeze({ books: [makeBook({ id: "b1", title: "Library title" })], shelves: [makeShelf({ id: "s1" })], goals: [] });
  const plan = buildOwnFormatPlan(
    [{}, { id: "b1", title: "File title", shelfIds: ["s1", "gone", "s1"], dateRead: "2021-03-04", cachedCoverDataUrl: "data:x" }],
    library,
    sources(),
  );
  expect(plan.bookChanges[0].after).toMatchObject({
    id: "new-1",
    title: "Untitled",
    author: "Unknown author",
    status: "not_started",
    owned: false,
    dateAdded: importTime,
    createdAt: importTime,
    updatedAt: importTime,
  });
  expect(plan.bookChanges[1].after).toMatchObject({ title: "Library title", shelfIds: ["s1"], readDates: ["2021-03-04"] });
  expect(plan.bookChanges[1].after).not.toHaveProperty("cachedCoverDataUrl");
  expect(plan.bookChanges[1].after).not.toHaveProperty("dateRead");
  expect(plan.preview).toEqual([
    { title: "Untitled", author: "Unknown author", action: "new" },
    { title: "Library title", author: "An Author", action: "update", matchedTitle: "Library title" },
  ]);
  expect(plan).toMatchObject({ total: 2, createdBooks: 1, updatedBooks: 1, shelfChanges: [], goalChanges: [] });
});

test("goals need a name, metric and dates; targets read as numbers of at least 1; a same-id goal is replaced", () => {
  const library = { books: [], shelves: [], goals: [makeGoal({ id: "g1", name: "Old" })] };
  const goal = { metric: "books", startDate: "2024-01-01", endDate: "2024-12-31" };
  const plan = buildOwnFormatPlan(
    {
      books: [],
      goals: [
        { ...goal, id: "g1", name: " New ", target: 0, extra: 1 },
        { ...goal, name: "Text", target: "x" },
        { ...goal, name: "" },
        { ...goal, name: "Ten", target: "10" },
      ],
    },
    library,
    sources(),
  );
  expect(plan.goalChanges.map((change) => [change.after.name, change.after.target, change.before?.name])).toEqual([
    ["New", 1, "Old"],
    ["Text", 1, undefined],
    ["Ten", 10, undefined],
  ]);
  expect(plan.goalChanges[0].after).not.toHaveProperty("extra");
});

const rules = (value: unknown) => [{ id: "r", field: "status", operator: "equals", value: value as string }];
const smartShelf = (fields: Partial<Shelf>) => makeShelf({ kind: "smart", ...fields });

test.each([
  [
    "same rules, ids ignored",
    { ruleGroups: [{ id: "a", match: "all", rules: rules("read") }] },
    { ruleGroups: [{ id: "b", match: "all", rules: rules("read") }] },
    true,
  ],
  ["other values", { rules: rules("read") }, { rules: rules("want_to_read") }, false],
  ["a number and the same digits as text", { rules: rules(3) }, { rules: rules("3") }, false],
  ["legacy list equals one group", { match: "all", rules: rules("read") }, { ruleGroups: [{ id: "g", match: "all", rules: rules("read") }] }, true],
  ["legacy list against a group under an all shelf", { rules: rules("read") }, { match: "all", ruleGroups: [{ id: "g", rules: rules("read") }] }, false],
])("sameSmartRules: %s", (_case, a, b, same) => {
  expect(sameSmartRules(smartShelf(a as Partial<Shelf>), smartShelf(b as Partial<Shelf>))).toBe(same);
});

test("shelf mapping reuses, replaces and renames as the names and kinds demand", () => {
  const library = [
    makeShelf({ id: "fantasy", name: "fantasy ", kind: "manual", order: 3 }),
    smartShelf({ id: "unread", name: "Unread", rules: rules("not_started"), order: 1 }),
    makeShelf({ id: "keep", name: "Keep", kind: "manual" }),
  ];
  const mapping = mapImportedShelves(
    [
      { id: "f-file", name: "Fantasy", kind: "manual" },
      { id: "u1", name: "Unread", kind: "smart", rules: rules("read") },
      { id: "u2", name: "Unread", kind: "smart", rules: rules("on_hold") },
      { id: "keep", name: "Fantasy", kind: "manual" },
      { id: "plain", name: "Plain" },
    ],
    library,
    importTime,
    countingIds(),
  );
  expect(mapping.idMap.get("f-file")).toBe("fantasy");
  expect(mapping.changes.map((change) => [change.id, change.after.name, change.after.order, change.before?.name])).toEqual([
    ["new-1", "Unread (Imported)", 4, undefined],
    ["new-2", "Unread (Imported 2)", 5, undefined],
    ["keep", "Fantasy (Imported)", 6, "Keep"],
    ["plain", "Plain", 7, undefined],
  ]);
  expect(mapping.warnings).toEqual([
    "Shelf “Unread” already exists with a different type or smart-shelf rule set, so the imported shelf will be named “Unread (Imported)”.",
    "Shelf “Unread” already exists with a different type or smart-shelf rule set, so the imported shelf will be named “Unread (Imported 2)”.",
    "Shelf “Fantasy” conflicts with another existing shelf name, so the imported record will be named “Fantasy (Imported)”.",
  ]);
  expect([...mapping.validIds].sort()).toEqual(["fantasy", "keep", "new-1", "new-2", "plain", "unread"]);
});

test("a file chosen before the library has loaded plans against the stored records, and an odd goal target reads as 1", async () => {
  const stored = makeBook({ id: "a", title: "Stored title", review: "Mine", updatedAt: "2024-01-01T00:00:00.000Z" });
  const file = JSON.stringify({
    books: [{ id: "a", title: "File title", author: "An Author", notes: "From the file" }],
    goals: [{ id: "g", name: "Read", metric: "books", startDate: "2024-01-01", endDate: "2024-12-31", target: { toString: "12" } }],
  });
  const { plans, alerts } = await importInto(file, { books: [stored], shelves: [], goals: [] });
  expect(alerts).toEqual([]);
  const [change] = plans[0].bookChanges;
  expect(change.before).toMatchObject({ title: "Stored title", review: "Mine" });
  expect(change.after).toMatchObject({ title: "Stored title", review: "Mine", notes: "From the file" });
  expect(plans[0].preview).toEqual([{ title: "Stored title", author: "An Author", action: "update", matchedTitle: "Stored title" }]);
  expect(plans[0].goalChanges.map((goal) => goal.after.target)).toEqual([1]);
});
