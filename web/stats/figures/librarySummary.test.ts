import { expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { buildLibrarySummary, completedExtremes } from "./librarySummary";
import { seriesBreakdown } from "./breakdowns";
import { buildSeriesProgress } from "../series/series";
import type { Book } from "../../data/records/records";
import type { ChartDatum } from "./statHelpers";

const pairs = (data: ChartDatum[]) => data.map(({ name, value }) => [name, value]);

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
  [
    "two sessions finished the same day",
    {
      readingSessions: [
        { id: "a", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" },
        { id: "b", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" },
      ],
    },
    1,
  ],
  [
    "sessions plus a date only in readDates",
    {
      readDates: ["2020-01-01"],
      readingSessions: [{ id: "a", finishedAt: "2024-01-01", createdAt: "", updatedAt: "" }],
    },
    2,
  ],
  ["not read", { status: "on_hold" }, 0],
])("readings of a book %s: %s", (_, fields, expected) => {
  expect(buildLibrarySummary([makeBook(fields)]).totalReadings).toBe(expected);
});

test("the empty library gives zeros and no average", () => {
  expect(buildLibrarySummary([])).toEqual({
    totalBooks: 0,
    ownedBooks: 0,
    readBooks: 0,
    unreadBooks: 0,
    wantToRead: 0,
    pagesKnown: 0,
    pagesRead: 0,
    averageRating: null,
    uniqueAuthors: 0,
    totalReadings: 0,
    rereads: 0,
    uniqueGenres: 0,
    uniqueSeries: 0,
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

const snapshotNamed = (name: string) => ({ provider: "hardcover", id: "s", name, books: [] });

test.each<[string, Partial<Book>[], number]>([
  ["names alike but for case and punctuation are one series", [{ series: "Saga" }, { series: "saga!" }, { series: " Saga " }], 1],
  ["a catalogue snapshot's name counts where the book has no series text", [{ seriesMetadata: snapshotNamed("Orbit Cycle") }, { series: "Tide" }], 2],
  [
    "a snapshot's name outranks the book's own text",
    [{ series: "Tide", seriesMetadata: snapshotNamed("Tide Cycle") }, { series: "Tide Cycle" }, { series: "Tide" }],
    2,
  ],
  ["names in other scripts stay apart", [{ series: "Война" }, { series: "Мир" }, { series: "война" }], 2],
  ["blank names are no series", [{ series: "  " }, {}], 0],
])("the Library tab counts the series the Series tab lists: %s", (_, fields, count) => {
  const books = fields.map((field, index) => makeBook({ id: `b${index}`, ...field }));
  const series = buildSeriesProgress(books);
  expect(series).toHaveLength(count);
  expect(buildLibrarySummary(books).uniqueSeries).toBe(count);
  expect(pairs(seriesBreakdown(books)).sort()).toEqual(series.map((entry) => [entry.name, entry.total]).sort());
});
