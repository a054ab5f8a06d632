import { describe, expect, test } from "vitest";
import { compareBooksForSort, type ColumnKey, type NamesByBook, type SortDirection } from "./librarySort";
import { sortBooks } from "./libraryOrder";
import { bookSearchText, filterLibrary, type LibraryFilterInput } from "./libraryFilter";
import { allColumnKeys } from "../../data/store/viewPreferences";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { Book } from "../../data/records/records";
import { bookOnShelf, shelfMembership } from "../../data/shelves/shelfRules";
import { changedLibrary, generatedLibrary as randomLibrary, generatedShelves, generator, randomSource, renamedShelves } from "../../test/randomLibrary";

const authors = [
  "Ursula K. Le Guin",
  "ursula k. le guin",
  "Ludwig van Beethoven",
  "Martin Luther King Jr.",
  "Tolkien, J. R. R.",
  "Plato",
  "John Smith III",
  "De Gaulle",
  "Gabriel García Márquez",
  "Gabriel Garcia Marquez",
  "  ",
  "",
  "Brown",
  "Browne",
  "Émile Zola",
  "Лев Толстой",
  "村上 春樹",
];
const titles = ["Dune", "dune", "Book 2", "Book 10", "Émile", "Emile", "", "Zebra", "alpha", "Alpha", "Ωmega", "The End"];
const statuses = ["read", "want_to_read", "currently_reading", "not_started", "on_hold", "did_not_finish", "unknown-status", ""];
const names = ["Keep", "keep", "Sci-fi", "Zeta", "alpha", "Ärger"];

function generatedLibrary(count: number): { books: Book[]; namesByBook: NamesByBook } {
  const random = randomSource(count);
  const pick = <T>(list: readonly T[]) => list[Math.floor(random() * list.length)];
  const maybe = <T>(value: T, share = 0.7) => (random() < share ? value : undefined);
  const namesByBook = new Map<string, string[]>();
  const books = Array.from({ length: count }, (_, i) => {
    const id = `b${i}`;
    namesByBook.set(
      id,
      names.filter(() => random() < 0.2),
    );
    return makeBook({
      id,
      title: `${pick(titles)}${random() < 0.5 ? "" : ` ${Math.floor(random() * 20)}`}`,
      author: pick(authors),
      series: maybe(pick(["Alpha", "alpha", "Alpha Beta", "Dune", ""])),
      seriesVolume: maybe(String(Math.floor(random() * 12))),
      status: pick(statuses),
      rating: pick([undefined, 0, 1, 2.5, 4, 4, 5, Number.NaN, null as never]),
      format: pick([undefined, "", "Paperback", "paperback", "eBook", "Hardcover"]),
      pages: pick([undefined, 0, 120, 120, 999, Number.POSITIVE_INFINITY]),
      readDates: random() < 0.4 ? ["2020-01-01", "2021-05-05"].slice(0, 1 + Math.floor(random() * 2)) : [],
      owned: pick([true, false, undefined]),
      isbn: maybe(String(9780000000000 + i)),
      publisher: maybe(pick(["Tor", "Penguin"])),
      genre: maybe(pick(["Fiction", "History"])),
      condition: maybe(pick(["Good", "Fine"]), 0.2),
      tags: random() < 0.3 ? [pick(["classic", "Sci-Fi", "gift"])] : [],
    });
  });
  return { books, namesByBook };
}

const referenceSort = (books: readonly Book[], key: ColumnKey, direction: SortDirection, namesByBook: NamesByBook) =>
  [...books].sort((a, b) => compareBooksForSort(a, b, key, direction, namesByBook));

const ids = (books: readonly Book[]) => books.map((book) => book.id);
const { books, namesByBook } = generatedLibrary(600);

describe("the ranked sort equals the plain comparison at every position", () => {
  test.each(allColumnKeys.flatMap((key) => (["asc", "desc"] as const).map((direction) => [key, direction] as const)))("%s %s", (key, direction) => {
    expect(ids(sortBooks(books, key, direction, namesByBook))).toEqual(ids(referenceSort(books, key, direction, namesByBook)));
  });

  test("a key whose values mix numbers and texts falls back to the plain comparison", () => {
    const mixed = [...books.slice(0, 50), makeBook({ id: "odd", format: 7 as never }), makeBook({ id: "odd2", format: 3 as never })];
    expect(ids(sortBooks(mixed, "format", "asc", namesByBook))).toEqual(ids(referenceSort(mixed, "format", "asc", namesByBook)));
  });

  test("a changed list gets its own order, and new shelf names re-sort the shelves column", () => {
    const edited = books.map((book, i) => (i === 7 ? { ...book, author: "Aaron Aardvark", title: "Aardvark" } : book));
    sortBooks(books, "author", "asc", namesByBook);
    expect(sortBooks(edited, "author", "asc", namesByBook)[0].id).toBe("b7");
    const renamed = new Map([...namesByBook].map(([id, list]) => [id, id === "b9" ? ["!first"] : list]));
    sortBooks(books, "shelves", "asc", namesByBook);
    expect(ids(sortBooks(books, "shelves", "asc", renamed))).toEqual(ids(referenceSort(books, "shelves", "asc", renamed)));
  });
});

/** The filtered list read plainly: every book's search text worked out afresh, filtered, then sorted. */
const reference = (input: LibraryFilterInput) => {
  const query = input.searchText.trim().toLowerCase();
  const shelf = input.shelves.find((entry) => entry.id === input.shelfFilter);
  const listed = input.books.filter(
    (book) =>
      (input.statusFilter === "all" || book.status === input.statusFilter) &&
      (!shelf || bookOnShelf(shelf, book)) &&
      input.matchesAdvancedFilter(book) &&
      (!query || bookSearchText(book, input.namesByBook).includes(query)),
  );
  return referenceSort(listed, input.sortKey, input.sortDirection, input.namesByBook);
};

describe("the search over the sorted list equals filtering and then sorting", () => {
  const shelves = [
    makeShelf({
      id: "smart",
      name: "Sci-fi",
      kind: "smart",
      match: "all",
      ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "pages", operator: "gte", value: "500" }] }],
    }),
    makeShelf({ id: "keep", name: "Keep" }),
  ];
  const withShelves = books.map((book, i) => (i % 3 === 0 ? { ...book, shelfIds: ["keep"] } : book));

  test.each<[string, Partial<LibraryFilterInput>]>([
    ["empty query", {}],
    ["blank query", { searchText: "   " }],
    ["one letter", { searchText: "e" }],
    ["upper case, padded", { searchText: "  DUNE " }],
    ["across two fields", { searchText: "dune ursula" }],
    ["a shelf name", { searchText: "sci-fi" }],
    ["accented", { searchText: "émile" }],
    ["other script", { searchText: "толстой" }],
    ["no match", { searchText: "zzzz-nothing" }],
    ["status and query", { statusFilter: "read", searchText: "a" }],
    ["regular shelf", { shelfFilter: "keep" }],
    ["smart shelf, by title desc", { shelfFilter: "smart", sortKey: "title", sortDirection: "desc" }],
    ["advanced filter, by rating", { matchesAdvancedFilter: (book) => book.owned === true, sortKey: "rating", searchText: "o" }],
    ["deleted shelf", { shelfFilter: "gone", sortKey: "shelves" }],
  ])("%s", (_, overrides) => {
    const input: LibraryFilterInput = {
      books: withShelves,
      shelves,
      statusFilter: "all",
      shelfFilter: "all",
      searchText: "",
      namesByBook,
      sortKey: "author",
      sortDirection: "asc",
      matchesAdvancedFilter: () => true,
      ...overrides,
    };
    const expected = ids(reference(input));
    expect(ids(filterLibrary(input))).toEqual(expected);
    // Typed again: the kept search texts give the same answer.
    expect(ids(filterLibrary(input))).toEqual(expected);
  });

  test("an edited book is searched by its new text", () => {
    const input = {
      books: withShelves,
      shelves,
      statusFilter: "all",
      shelfFilter: "all",
      searchText: "quixote",
      namesByBook,
      sortKey: "author" as const,
      sortDirection: "asc" as const,
      matchesAdvancedFilter: () => true,
    };
    expect(filterLibrary(input)).toEqual([]);
    const edited = withShelves.map((book, i) => (i === 3 ? { ...book, title: "Don Quixote" } : book));
    expect(ids(filterLibrary({ ...input, books: edited }))).toEqual(["b3"]);
  });
});

test("a library edited step by step keeps the plain order at every step, including texts the collator finds equal", () => {
  const edits: ((list: Book[]) => Book[])[] = [
    (list) => list.map((book, i) => (i === 5 ? { ...book, title: "dune", author: "ursula k. le guin" } : book)),
    (list) => [...list, makeBook({ id: "new-1", title: "Émile 3", author: "Zola, Émile" }), makeBook({ id: "new-2", title: "emile 3", author: "Plato" })],
    (list) => list.filter((book) => book.id !== "b0"),
    (list) => list.map((book, i) => (i % 50 === 0 ? { ...book, title: `${book.title} revised`, series: "Alpha", seriesVolume: "10" } : book)),
  ];
  let list = [...books];
  for (const key of ["title", "author", "series"] as const) sortBooks(list, key, "asc", namesByBook);
  for (const edit of edits) {
    list = edit(list);
    for (const key of ["title", "author", "series"] as const) {
      expect(ids(sortBooks(list, key, "asc", namesByBook))).toEqual(ids(referenceSort(list, key, "asc", namesByBook)));
    }
  }
});

test.each([1, 2, 3])(
  "a library changed at random keeps, after every change, the plain shelf membership, order for every key and direction, and search (seed %i)",
  (seed) => {
    const g = generator(seed);
    let list = randomLibrary(g, 120);
    let shelves = generatedShelves(g);
    for (let step = 0; step < 40; step += 1) {
      if (g.random() < 0.15) shelves = renamedShelves(g, shelves);
      else list = changedLibrary(g, list);
      const membership = shelfMembership(list, shelves);
      const names = membership.shelfNames;
      // The membership map against each book asked afresh of each shelf.
      const plainNames = new Map(list.map((book) => [book.id, shelves.filter((shelf) => bookOnShelf(shelf, book)).map((shelf) => shelf.name)]));
      expect([step, membership.shelfNames]).toEqual([step, plainNames]);
      expect([step, membership.bookCounts]).toEqual([
        step,
        new Map(shelves.map((shelf) => [shelf.id, list.filter((book) => bookOnShelf(shelf, book)).length])),
      ]);
      for (const key of allColumnKeys) {
        for (const direction of ["asc", "desc"] as const) {
          expect([step, key, direction, ids(sortBooks(list, key, direction, names))]).toEqual([
            step,
            key,
            direction,
            ids(referenceSort(list, key, direction, names)),
          ]);
        }
      }
      // The kept search texts: a few searches over this list, each against texts worked out afresh.
      for (let search = 0; search < 3; search += 1) {
        const input: LibraryFilterInput = {
          books: list,
          shelves,
          statusFilter: g.random() < 0.7 ? "all" : g.pick(["read", "want_to_read", ""]),
          shelfFilter: g.random() < 0.7 ? "all" : g.pick(shelves).id,
          searchText: g.pick([
            "",
            " ",
            "e",
            "dune",
            "2 ",
            "wolf",
            "zeta",
            "толст",
            "春",
            "keep",
            "wishlist",
            "smart",
            "978",
            "fantasy",
            "classic",
            "i 1",
            "undefined",
          ]),
          namesByBook: names,
          sortKey: g.pick(allColumnKeys),
          sortDirection: g.pick(["asc", "desc"] as const),
          matchesAdvancedFilter: () => true,
        };
        expect([step, input.searchText, ids(filterLibrary(input))]).toEqual([step, input.searchText, ids(reference(input))]);
      }
    }
  },
);

test.each([1, 2, 3, 4])("a library of many authors, each with a few books, sorts as the plain comparison does (seed %i)", (seed) => {
  // Most keys are tied by a few books only, so the titles are collated within each tie: given names
  // and surnames shared across authors, spellings the collator finds equal, every script, no author.
  const g = generator(seed);
  const given = ["Anne", "anne", "Ánne", "J. R. R.", "Лев", "春樹", ""];
  const surnames = ["Brown", "Browne", "brown", "van Beethoven", "Tolstoy", "Толстой", "村上", "Smith Jr."];
  const author = () =>
    g.pick([
      () => `${g.pick(given)} ${g.pick(surnames)}`,
      () => `${g.pick(surnames)}, ${g.pick(given)}`,
      () => `${g.pick(surnames)} ${Math.floor(g.random() * 40)}`,
      () => g.pick(["", "  ", undefined, 7 as never]),
    ])();
  const list = Array.from({ length: 400 }, (_, i) =>
    makeBook({ id: `m${i}`, author: author(), title: g.pick([...titles, undefined as never, 12 as never]), series: g.random() < 0.5 ? author() : undefined }),
  );
  for (const key of ["author", "title", "series"] as const) {
    for (const direction of ["asc", "desc"] as const) {
      expect([key, direction, ids(sortBooks(list, key, direction, new Map()))]).toEqual([key, direction, ids(referenceSort(list, key, direction, new Map()))]);
    }
  }
});

test("new texts after the missing values' place land where the collator puts them", () => {
  const library = Array.from({ length: 250 }, (_, i) =>
    makeBook({ id: `b${i}`, title: `Title ${i}`, ...(i % 3 === 0 ? {} : { series: i % 50 === 1 ? "Zeta" : `Alpha ${i % 20}` }) }),
  );
  const seriesOrder = (list: readonly Book[]) => {
    const names = sortBooks(list, "series", "asc", new Map()).map((book) => book.series?.split(" ")[0] ?? "—");
    return names.filter((name, i) => name !== names[i - 1]);
  };
  seriesOrder(library);
  const grown = [...library, makeBook({ id: "wolf", title: "Wolf Hall", series: "Wolf Hall" })];
  expect(seriesOrder(grown)).toEqual(["Alpha", "Wolf", "Zeta", "—"]);
  expect(seriesOrder([...grown, makeBook({ id: "xeno", title: "Xenogenesis", series: "Xenogenesis" })])).toEqual(["Alpha", "Wolf", "Xenogenesis", "Zeta", "—"]);
});
