import { expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { buildLibrarySummary, completedExtremes } from "./librarySummary";

test("the undated totals count completion dates and status, worked by hand", () => {
  expect(buildLibrarySummary(fixtureLibrary)).toEqual({
    totalBooks: 8,
    ownedBooks: 4,
    readBooks: 5,
    unreadBooks: 3,
    wantToRead: 1,
    pagesKnown: 2368,
    pagesRead: 3467, // 250 + 199 × 3 + 700 × 3 + 200 + 320
    averageRating: 19.05 / 7,
    uniqueAuthors: 6, // case kept, blanks trimmed
    totalReadings: 9,
    rereads: 4,
    uniqueGenres: 3,
    uniqueSeries: 1,
  });
});

test.each([
  ["read without dates", { status: "read" }, 1],
  ["three completion dates", { readDates: ["2024-01-01", "2024-02-01", "2024-03-01"] }, 3],
  ["two sessions finished the same day", {
    readingSessions: [
      { id: "a", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" },
      { id: "b", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" },
    ],
  }, 1],
  ["sessions plus a date only in readDates", {
    readDates: ["2020-01-01"],
    readingSessions: [{ id: "a", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" }],
  }, 2],
  ["not read", { status: "on_hold" }, 0],
])("readings of a book %s: %s", (_, fields, expected) => {
  expect(buildLibrarySummary([makeBook(fields)]).totalReadings).toBe(expected);
});

test("the empty library gives zeros and no average", () => {
  expect(buildLibrarySummary([])).toEqual({
    totalBooks: 0, ownedBooks: 0, readBooks: 0, unreadBooks: 0, wantToRead: 0, pagesKnown: 0, pagesRead: 0,
    averageRating: null, uniqueAuthors: 0, totalReadings: 0, rereads: 0, uniqueGenres: 0, uniqueSeries: 0,
  });
  expect(completedExtremes([])).toEqual({});
});

test("extremes take only completed books with pages; a book read without dates is not one", () => {
  expect(completedExtremes(fixtureLibrary)).toEqual({
    longest: { title: "Long Road", author: "Cy Dunn", pages: 700 },
    shortest: { title: "Three Winters", author: "ann lee", pages: 199 },
  });
});

test("equal lengths are decided by title", () => {
  const done = (id: string, title: string, pages: number) => makeBook({ id, title, pages, readDates: ["2024-01-01"] });
  const books = [done("1", "Zebra", 300), done("2", "apple", 300), done("3", "Mango", 300)];
  const { longest, shortest } = completedExtremes(books);
  expect([longest?.title, shortest?.title]).toEqual(["apple", "apple"]);
});
