import { describe, expect, test } from "vitest";
import { authorSortKey, compareBooksForSort, shelfNamesText, type ColumnKey, type SortDirection } from "./librarySort";
import { bookSearchText, filterLibrary, pickRandomBook } from "./libraryFilter";
import { cleanColumnKeys, loadLibraryLayout, loadVisibleColumns, defaultColumnKeys } from "../../data/store/viewPreferences";
import { nextSort, toggleColumn } from "./libraryPreferences";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { Book } from "../../data/records/records";

const noShelves = new Map<string, string[]>();
const sortIds = (books: Book[], key: ColumnKey, direction: SortDirection = "asc") =>
  [...books].sort((a, b) => compareBooksForSort(a, b, key, direction, noShelves)).map((b) => b.id);

describe("authorSortKey", () => {
  test.each([
    ["Ursula K. Le Guin", ["Le Guin", "Ursula K."]],
    ["Ludwig van Beethoven", ["van Beethoven", "Ludwig"]],
    ["Martin Luther King Jr.", ["King", "Martin Luther Jr."]],
    ["Tolkien, J. R. R.", ["Tolkien", "J. R. R."]],
    ["Plato", ["Plato", ""]],
    ["John Smith III", ["Smith", "John III"]],
    ["De Gaulle", ["De Gaulle", ""]],
    ["  ", undefined],
    [",Odd", [",Odd", ""]],
  ])("%s", (author, key) => {
    expect(authorSortKey(author)).toEqual(key);
  });

  test("composite keys compare part by part: Brown before Browne, Smith before Smithers", () => {
    const names = [
      "Adam Smithers",
      "Al Browne",
      "John Smith",
      "Tom Brown",
      "Plato",
      "Ludwig van Beethoven",
      "Martin Luther King Jr.",
      "Tolkien, J. R. R.",
      "Ursula K. Le Guin",
    ];
    const books = names.map((author) => makeBook({ id: author, author }));
    expect(sortIds(books, "author")).toEqual([
      "Tom Brown",
      "Al Browne",
      "Martin Luther King Jr.",
      "Ursula K. Le Guin",
      "Plato",
      "John Smith",
      "Adam Smithers",
      "Tolkien, J. R. R.",
      "Ludwig van Beethoven",
    ]);
  });
});

test("series sorts by name, then volume numerically", () => {
  const books = [
    makeBook({ id: "ab1", series: "Alpha Beta", seriesVolume: "1" }),
    makeBook({ id: "a10", series: "Alpha", seriesVolume: "10" }),
    makeBook({ id: "a2", series: "Alpha", seriesVolume: "2" }),
    makeBook({ id: "none" }),
  ];
  expect(sortIds(books, "series")).toEqual(["a2", "a10", "ab1", "none"]);
  expect(sortIds(books, "series", "desc")).toEqual(["ab1", "a10", "a2", "none"]);
});

test.each<[SortDirection, string[]]>([
  ["asc", ["low", "mid-a", "mid-b", "unrated-a", "unrated-b", "unrated-c"]],
  ["desc", ["mid-a", "mid-b", "low", "unrated-a", "unrated-b", "unrated-c"]],
])("rating %s: unrated last by title, equal ratings by title", (direction, expected) => {
  const books = [
    makeBook({ id: "unrated-b", title: "B" }),
    makeBook({ id: "mid-b", title: "Mb", rating: 4 }),
    makeBook({ id: "low", title: "L", rating: 1 }),
    makeBook({ id: "unrated-c", title: "C", rating: Number.NaN }),
    makeBook({ id: "mid-a", title: "Ma", rating: 4 }),
    makeBook({ id: "unrated-a", title: "A", rating: null as never }),
  ];
  expect(sortIds(books, "rating", direction)).toEqual(expected);
});

test("status sorts by label and reads count 0 as a value", () => {
  const statuses = ["want_to_read", "read", "on_hold", "not_started", "did_not_finish", "currently_reading"];
  expect(
    sortIds(
      statuses.map((status) => makeBook({ id: status, status })),
      "status",
    ),
  ).toEqual(["currently_reading", "did_not_finish", "not_started", "on_hold", "read", "want_to_read"]);
  const reads = [makeBook({ id: "twice", readDates: ["2020-01-01", "2021-01-01"] }), makeBook({ id: "never", title: "Z" })];
  expect(sortIds(reads, "reads")).toEqual(["never", "twice"]);
});

test("shelfNamesText sorts names by character code", () => {
  expect(shelfNamesText(makeBook({ id: "b" }), new Map([["b", ["beta", "Zeta", "alpha"]]]))).toBe("Zeta | alpha | beta");
  expect(shelfNamesText(makeBook({ id: "b" }), new Map([["b", []]]))).toBeUndefined();
});

describe("filtered list", () => {
  const shelves = [
    makeShelf({
      id: "smart",
      name: "Sci-fi picks",
      kind: "smart",
      match: "all",
      ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "author", operator: "contains", value: "herbert" }] }],
    }),
    makeShelf({ id: "manual", name: "Keep" }),
  ];
  const books = [
    makeBook({ id: "dune", title: "Dune", author: "Frank Herbert", status: "read", shelfIds: ["manual"] }),
    makeBook({ id: "emma", title: "Emma", author: "Jane Austen", status: "want_to_read" }),
  ];
  const namesByBook = new Map([["dune", ["Sci-fi picks", "Keep"]]]);
  const run = (overrides: Partial<Parameters<typeof filterLibrary>[0]>) =>
    filterLibrary({
      books,
      shelves,
      statusFilter: "all",
      shelfFilter: "all",
      searchText: "",
      namesByBook,
      sortKey: "author",
      sortDirection: "asc",
      matchesAdvancedFilter: () => true,
      ...overrides,
    }).map((book) => book.id);

  test.each([
    [{ searchText: " Dune FRANK " }, ["dune"]],
    [{ searchText: "sci-fi picks" }, ["dune"]],
    [{ shelfFilter: "deleted-shelf" }, ["emma", "dune"]],
    [{ shelfFilter: "smart" }, ["dune"]],
    [{ statusFilter: "want_to_read" }, ["emma"]],
    [{ matchesAdvancedFilter: (book: Book) => book.id === "emma" }, ["emma"]],
  ])("%j", (overrides, expected) => {
    expect(run(overrides)).toEqual(expected);
  });

  test("the search runs across field ends but not over descriptions", () => {
    expect(bookSearchText(makeBook({ title: "A", author: "B", description: "secret", tags: ["t1"] }), noShelves)).toBe("a b       t1");
  });

  test("a random pick is never a read book", () => {
    expect(pickRandomBook([makeBook({ status: "read" })])).toBeUndefined();
    expect(
      pickRandomBook(
        books.map((b) => ({ ...b })),
        () => 0.99,
      )?.id,
    ).toBe("emma");
  });
});

describe("preferences", () => {
  const storage = (value: string | null, throws = false) =>
    ({
      getItem: () => {
        if (throws) throw new Error("denied");
        return value;
      },
    }) as unknown as Storage;

  test.each([
    [null, [...defaultColumnKeys]],
    ["not json", [...defaultColumnKeys]],
    ["{}", [...defaultColumnKeys]],
    ["[]", ["title"]],
    ['["rating","nope"]', ["title", "rating"]],
    ['["author","title"]', ["author", "title"]],
  ])("visible columns from %j", (stored, expected) => {
    expect(loadVisibleColumns(storage(stored))).toEqual(expected);
  });

  test("layout is table only for exactly 'table', and a throwing storage gives the defaults", () => {
    expect([loadLibraryLayout(storage("table")), loadLibraryLayout(storage("TABLE")), loadLibraryLayout(storage(null, true))]).toEqual([
      "table",
      "grid",
      "grid",
    ]);
    expect(loadVisibleColumns(storage(null, true))).toEqual([...defaultColumnKeys]);
  });

  test("toggling keeps table order and the title; headers flip or start in their first direction", () => {
    expect(toggleColumn(["title", "rating"], "author")).toEqual(["title", "author", "rating"]);
    expect(toggleColumn(["title", "rating"], "rating")).toEqual(["title"]);
    expect(toggleColumn(["title"], "title")).toEqual(["title"]);
    expect(nextSort({ key: "author", direction: "asc" }, "author")).toEqual({ key: "author", direction: "desc" });
    expect(nextSort({ key: "author", direction: "asc" }, "pages")).toEqual({ key: "pages", direction: "desc" });
    expect(cleanColumnKeys(["rating"])).toEqual(["title", "rating"]);
  });
});
