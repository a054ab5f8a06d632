import { describe, expect, test } from "vitest";
import { bookCompletenessScore, findDuplicateGroups } from "./duplicateGroups";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

const book = (id: string, fields: Partial<Book> = {}) => makeBook({ id, title: `Title ${id}`, author: `Author ${id}`, ...fields });

const summary = (books: Book[]) =>
  findDuplicateGroups(deepFreeze(books)).map((group) => ({
    ids: group.books.map((b) => b.id),
    reason: group.reason,
    confidence: group.confidence,
    editionConflict: group.editionConflict,
  }));

describe("duplicate detection", () => {
  test.each<[string, Book[], ReturnType<typeof summary>]>([
    [
      "an ISBN-10 and its ISBN-13 form",
      [book("a", { isbn: "0-306-40615-2" }), book("b", { isbn: "978-0-306-40615-7" })],
      [{ ids: ["a", "b"], reason: "same ISBN edition", confidence: "high", editionConflict: false }],
    ],
    [
      "titles and authors that differ only in accents, case and punctuation",
      [
        book("a", { title: "Cien años de soledad", author: "Gabriel García Márquez" }),
        book("b", { title: "CIEN AÑOS DE SOLEDAD!", author: "gabriel garcia-marquez" }),
      ],
      [{ ids: ["a", "b"], reason: "same title and author", confidence: "medium", editionConflict: false }],
    ],
    [
      "a Latin title by two different Cyrillic authors stays apart",
      [book("a", { title: "Poems", author: "Анна Ахматова" }), book("b", { title: "Poems", author: "Марина Цветаева" })],
      [],
    ],
    [
      "a non-Latin title with the same non-Latin author groups by its own letters",
      [book("a", { title: "Война и мир", author: "Лев Толстой" }), book("b", { title: "война и мир", author: "Лев  Толстой" })],
      [{ ids: ["b", "a"], reason: "same title and author", confidence: "medium", editionConflict: false }],
    ],
    ["titles of punctuation only give no key", [book("a", { title: "???", author: "Anon" }), book("b", { title: "!!!", author: "Anon" })], []],
    [
      "same Goodreads id and ISBN with different titles: both signals, source first",
      [book("a", { sourceIds: { goodreads: "42" }, isbn: "9780306406157" }), book("b", { sourceIds: { goodreads: "42" }, isbn: "0306406152" })],
      [{ ids: ["a", "b"], reason: "same goodreads record and same ISBN edition", confidence: "high", editionConflict: false }],
    ],
    [
      "two different ISBNs joined by title and author are an edition conflict",
      [book("a", { title: "Emma", author: "Jane Austen", isbn: "9780141439587" }), book("b", { title: "Emma", author: "Jane Austen", isbn: "9780199535521" })],
      [{ ids: ["a", "b"], reason: "same title and author", confidence: "medium", editionConflict: true }],
    ],
    ["a declared pair is not joined", [book("a", { isbn: "9780306406157", duplicateIgnoreIds: ["b"] }), book("b", { isbn: "9780306406157" })], []],
    ["the ignore test holds either way round", [book("a", { isbn: "9780306406157" }), book("b", { isbn: "9780306406157", duplicateIgnoreIds: ["a"] })], []],
    [
      "a pair declared separate still meets through a third book",
      [
        book("a", { isbn: "9780306406157", duplicateIgnoreIds: ["b"] }),
        book("b", { isbn: "9780306406157", title: "Same", author: "Writer", duplicateIgnoreIds: ["a"] }),
        book("c", { title: "Same", author: "Writer", isbn: "0306406152" }),
      ],
      [{ ids: ["b", "c", "a"], reason: "same title and author and same ISBN edition", confidence: "high", editionConflict: false }],
    ],
  ])("%s", (_name, books, expected) => {
    expect(summary(books)).toEqual(expected);
  });

  test("groups are ordered high first, then larger, then by title; books best record first", () => {
    const groups = findDuplicateGroups([
      book("m1", { title: "Zebra", author: "Writer" }),
      book("m2", { title: "Zebra", author: "Writer", description: "rich", pages: 200 }),
      book("h1", { title: "Yak", isbn: "9780306406157" }),
      book("h2", { title: "Another yak", isbn: "9780306406157" }),
      book("b1", { title: "Ant", isbn: "9780141439587" }),
      book("b2", { title: "Ant 2", isbn: "9780141439587" }),
      book("b3", { title: "Ant 3", isbn: "9780141439587" }),
    ]);
    expect(groups.map((group) => [group.id, group.books.map((b) => b.id)])).toEqual([
      ["b1", ["b1", "b2", "b3"]],
      ["h1", ["h2", "h1"]],
      ["m1", ["m2", "m1"]],
    ]);
  });

  test("the best-first order and the group order do not depend on the order of the library", () => {
    const books = [
      book("x", { title: "Dune", author: "Frank Herbert" }),
      book("y", { title: "Dune", author: "Frank Herbert" }),
      book("z", { title: "Dune", author: "Frank Herbert", isbn: "9780441013593" }),
      book("p", { title: "Emma", author: "Jane Austen" }),
      book("q", { title: "Emma", author: "Jane Austen" }),
    ];
    const order = (list: Book[]) => findDuplicateGroups(list).map((group) => group.books.map((b) => b.id));
    expect(order(books)).toEqual([
      ["z", "x", "y"],
      ["p", "q"],
    ]);
    expect(order([...books].reverse())).toEqual(order(books));
  });
});

describe("completeness score", () => {
  test.each<[string, Partial<Book>, number]>([
    ["a bare record", {}, 0],
    ["blank texts and zero numbers count for nothing", { isbn: " ", pages: 0, publicationYear: 0 }, 0],
    ["a cached cover alone does not count", { cachedCoverDataUrl: "data:image/png;base64,AA" }, 0],
    [
      "every catalogue field",
      {
        isbn: "1",
        series: "S",
        publisher: "P",
        language: "en",
        format: "eBook",
        genre: "G",
        description: "D",
        review: "R",
        coverUrl: "https://x/c.jpg",
        pages: 1,
        publicationYear: 2000,
        rating: 0,
      },
      12,
    ],
    [
      "readings, tags and shelves are capped at three each",
      { readDates: ["2020-01-01", "2021-01-01", "2022-01-01", "2023-01-01"], tags: ["a", "b", "c", "d"], shelfIds: ["1", "2", "3", "4"] },
      9,
    ],
  ])("%s", (_name, fields, score) => {
    expect(bookCompletenessScore(makeBook(fields))).toBe(score);
  });
});
