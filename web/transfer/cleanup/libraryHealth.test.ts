import { describe, expect, test } from "vitest";
import { buildLibraryHealth, incompleteBooksOf, metadataIssues } from "./libraryHealth";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";

const complete: Partial<Book> = {
  coverUrl: "https://covers.example/1.jpg",
  description: "A story.",
  isbn: "9780306406157",
  pages: 320,
  publicationYear: 1999,
};

describe("metadata issues", () => {
  test.each<[string, Partial<Book>, string[]]>([
    ["a bare record", {}, ["Cover", "Description", "ISBN", "Pages", "Publication year"]],
    ["a complete record", complete, []],
    [
      "blank texts and zeros are missing",
      { ...complete, description: "  ", isbn: " ", pages: 0, publicationYear: 0 },
      ["Description", "ISBN", "Pages", "Publication year"],
    ],
    ["any one cover source is enough", { ...complete, coverUrl: undefined, cachedCoverDataUrl: "data:image/png;base64,AA" }, []],
    ["a series without a volume", { ...complete, series: "Earthsea", seriesVolume: " " }, ["Series position"]],
    ["a blank series asks for no volume", { ...complete, series: "  " }, []],
  ])("%s", (_name, fields, issues) => {
    expect(metadataIssues(makeBook(fields))).toEqual(issues);
  });
});

describe("library health", () => {
  test.each<[string, Partial<Book>[], { score: number; totalChecks: number; passedChecks: number; incompleteBooks: number }]>([
    ["an empty library", [], { score: 100, totalChecks: 0, passedChecks: 0, incompleteBooks: 0 }],
    ["one book with all five issues", [{}], { score: 0, totalChecks: 5, passedChecks: 0, incompleteBooks: 1 }],
    ["one complete book", [complete], { score: 100, totalChecks: 5, passedChecks: 5, incompleteBooks: 0 }],
    ["a series book without a volume", [{ ...complete, series: "Dune" }], { score: 83, totalChecks: 6, passedChecks: 5, incompleteBooks: 1 }],
    ["rounded to the nearest integer", [complete, complete, { ...complete, isbn: "" }], { score: 93, totalChecks: 15, passedChecks: 14, incompleteBooks: 1 }],
  ])("%s", (_name, books, expected) => {
    const health = buildLibraryHealth(
      books.map((fields, i) => makeBook({ id: `b${i}`, title: `T${i}`, ...fields })),
      0,
    );
    expect(health).toMatchObject(expected);
  });

  test("issue counts follow the fixed order and leave out zero counts; duplicate groups are counted or given", () => {
    const books = [
      makeBook({ id: "a", title: "Emma", author: "Jane Austen", ...complete, description: "" }),
      makeBook({ id: "b", title: "Emma", author: "Jane Austen", ...complete, isbn: "", coverUrl: "" }),
    ];
    const health = buildLibraryHealth(books);
    expect(health.issueCounts).toEqual([
      { issue: "Cover", count: 1 },
      { issue: "Description", count: 1 },
      { issue: "ISBN", count: 1 },
    ]);
    expect(health.duplicateGroups).toBe(1);
    expect(buildLibraryHealth(books, 7).duplicateGroups).toBe(7);
  });

  test("incomplete books: most issues first, then by title", () => {
    const books = [
      makeBook({ id: "ok", title: "Complete", ...complete }),
      makeBook({ id: "b", title: "Beta", ...complete, isbn: "" }),
      makeBook({ id: "a", title: "alpha", ...complete, isbn: "" }),
      makeBook({ id: "bare", title: "Zulu" }),
    ];
    expect(incompleteBooksOf(books).map((entry) => entry.book.id)).toEqual(["bare", "a", "b"]);
  });
});
