// Run under several time zones by the test script (UTC, New York, Auckland).
import { expect, test } from "vitest";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import {
  averageRatingByYear,
  formatsRead,
  genresRead,
  monthByMonth,
  newAuthorsByYear,
  ownershipOfReads,
  pagesByYear,
  readsByMonth,
  readsByYear,
} from "./readingBreakdowns";
import type { ChartDatum } from "./statHelpers";

const pairs = (data: ChartDatum[]) => data.map(({ name, value }) => [name, value]);
const months = (values: number[]) => ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"].map((name, i) => [name, values[i]]);

test.each<[string, (books: readonly Book[]) => ChartDatum[], (string | number)[][]]>([
  [
    "readsByYear",
    readsByYear,
    [
      ["2023", 3],
      ["2024", 5],
    ],
  ],
  [
    "pagesByYear",
    pagesByYear,
    [
      ["2023", 839],
      ["2024", 1998],
    ],
  ],
  ["readsByMonth", readsByMonth, months([1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1, 0])],
  [
    "newAuthorsByYear",
    newAuthorsByYear,
    [
      ["2023", 2],
      ["2024", 2],
    ],
  ],
  [
    "averageRatingByYear",
    averageRatingByYear,
    [
      ["2023", (0.3 + 4.75 * 2) / 3],
      ["2024", (0 + 0.3 + 4.5 * 2 + 0.3) / 5],
    ],
  ],
  [
    "formatsRead",
    formatsRead,
    [
      ["eBook", 3],
      ["Audiobook", 2],
      ["Hardcover", 2],
      ["Unknown", 1],
    ],
  ],
  [
    "genresRead",
    genresRead,
    [
      ["Mystery", 3],
      ["Fantasy", 2],
      ["History", 2],
      ["Unspecified", 1],
    ],
  ],
  [
    "ownershipOfReads",
    ownershipOfReads,
    [
      ["Currently owned", 4],
      ["Not currently owned", 4],
    ],
  ],
])("%s of the fixture library, from events only", (_, build, expected) => {
  const actual = pairs(build(fixtureLibrary));
  expect(actual.map(([name]) => name)).toEqual(expected.map(([name]) => name));
  actual.forEach(([, value], i) => expect(value).toBeCloseTo(expected[i][1] as number, 10));
});

test.each([
  [
    2024,
    [
      [1, 200],
      [0, 0],
      [2, 899],
      [0, 0],
      [0, 0],
      [1, 700],
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
      [1, 199],
      [0, 0],
    ],
  ],
  [
    2023,
    [
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
      [3, 839],
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
      [0, 0],
    ],
  ],
  [1999, Array.from({ length: 12 }, () => [0, 0])],
])("month by month in %i", (year, expected) => {
  expect(monthByMonth(fixtureLibrary, year).map((row) => [row.books, row.pages])).toEqual(expected);
});

test("an event whose date yields no year or month stays out of those figures", () => {
  const books = [
    makeBook({ id: "x", readingSessions: [{ id: "s", finishedAt: "someday", createdAt: "", updatedAt: "" }], rating: 4, owned: true }),
    makeBook({ id: "y", author: "Other", readingSessions: [{ id: "s", finishedAt: "2024-13-01", createdAt: "", updatedAt: "" }] }),
  ];
  expect(pairs(readsByYear(books))).toEqual([["2024", 1]]);
  expect(pairs(averageRatingByYear(books))).toEqual([]);
  expect(pairs(newAuthorsByYear(books))).toEqual([["2024", 1]]);
  expect(readsByMonth(books).every((d) => d.value === 0)).toBe(true);
  expect(pairs(ownershipOfReads(books))).toEqual([
    ["Currently owned", 1],
    ["Not currently owned", 1],
  ]);
});

test("a book read twice in a year counts twice; one owned side alone drops the other", () => {
  const twice = makeBook({ rating: 2, owned: true, readDates: ["2024-01-01", "2024-02-01"] });
  const once = makeBook({ id: "b", rating: 5, owned: true, readDates: ["2024-03-01"] });
  expect(pairs(averageRatingByYear([twice, once]))).toEqual([["2024", 3]]);
  expect(pairs(ownershipOfReads([twice, once]))).toEqual([["Currently owned", 3]]);
});

test("the empty library gives twelve empty months and no series", () => {
  expect(readsByMonth([]).map((d) => d.value)).toEqual(Array(12).fill(0));
  expect(monthByMonth([], 2024)).toHaveLength(12);
  for (const build of [readsByYear, pagesByYear, newAuthorsByYear, averageRatingByYear, formatsRead, genresRead, ownershipOfReads]) {
    expect(build([])).toEqual([]);
  }
});
