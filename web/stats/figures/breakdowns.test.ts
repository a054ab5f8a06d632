import { expect, test } from "vitest";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import {
  averageRatingByAuthor,
  bookLengthBins,
  booksAddedByYear,
  contributorCounts,
  formatBreakdown,
  genreBreakdown,
  mostReadAuthors,
  publicationDecades,
  ratingDistribution,
  seriesBreakdown,
  statusBreakdown,
} from "./breakdowns";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import type { ChartDatum } from "./statHelpers";

const pairs = (data: ChartDatum[]) => data.map(({ name, value }) => [name, value]);

test.each<[string, (books: readonly Book[]) => ChartDatum[], (string | number)[][]]>([
  [
    "statusBreakdown",
    statusBreakdown,
    [
      ["Read", 5],
      ["Currently Reading", 1],
      ["Want to Read", 1],
      ["paused", 1],
    ],
  ],
  [
    "ratingDistribution",
    ratingDistribution,
    [
      ["0.5★", 2],
      ["1★", 0],
      ["1.5★", 0],
      ["2★", 0],
      ["2.5★", 0],
      ["3★", 0],
      ["3.5★", 0],
      ["4★", 1],
      ["4.5★", 1],
      ["5★", 2],
    ],
  ],
  [
    "formatBreakdown",
    formatBreakdown,
    [
      ["Paperback", 3],
      ["Unknown", 2],
      ["Audiobook", 1],
      ["eBook", 1],
      ["Hardcover", 1],
    ],
  ],
  [
    "genreBreakdown",
    genreBreakdown,
    [
      ["Mystery", 3],
      ["Fantasy", 2],
      ["Unspecified", 2],
      ["History", 1],
    ],
  ],
  ["seriesBreakdown", seriesBreakdown, [["Saga", 2]]],
  [
    "contributorCounts",
    contributorCounts,
    [
      ["Ann Lee", 2],
      ["Cy Dunn", 2],
      ["Dee Fox", 2],
      ["ann lee", 1],
      ["ANN LEE", 1],
      ["Bo Chen", 1],
    ],
  ],
  [
    "mostReadAuthors",
    mostReadAuthors,
    [
      ["ann lee", 3],
      ["Cy Dunn", 3],
      ["  Bo Chen  ", 1],
      ["Ann Lee", 1],
      ["Dee Fox", 1],
    ],
  ],
  [
    "booksAddedByYear",
    booksAddedByYear,
    [
      ["2022", 1],
      ["2023", 2],
      ["2024", 4],
    ],
  ],
  [
    "publicationDecades",
    publicationDecades,
    [
      ["1980s", 2],
      ["2000s", 2],
      ["2010s", 2],
    ],
  ],
  [
    "bookLengthBins",
    bookLengthBins,
    [
      ["< 200", 1],
      ["200–299", 2],
      ["300–399", 1],
      ["400–499", 0],
      ["500–699", 1],
      ["700+", 1],
    ],
  ],
])("%s of the fixture library", (_, build, expected) => {
  expect(pairs(build(fixtureLibrary))).toEqual(expected);
});

test("average rating by author: mean, then more ratings, then name; 0 counts, case and blanks kept", () => {
  expect(averageRatingByAuthor(fixtureLibrary)).toEqual([
    { name: "Cy Dunn", value: 4.75, count: 2 },
    { name: "Dee Fox", value: 4.75, count: 1 },
    { name: "Ann Lee", value: 4, count: 1 },
    { name: "ANN LEE", value: 0.5, count: 1 },
    { name: "ann lee", value: 0.3, count: 1 },
    { name: "  Bo Chen  ", value: 0, count: 1 },
  ]);
});

test.each([
  [0.3, "0.5★"],
  [0.5, "0.5★"],
  [0.75, "1★"],
  [1.25, "1.5★"],
  [4.75, "5★"],
  [5, "5★"],
  [7, "5★"],
  ["2.5", "2.5★"],
])("rating %s falls in the %s bin", (rating, bin) => {
  const filled = ratingDistribution([makeBook({ rating: rating as number })]).filter((d) => d.value > 0);
  expect(filled.map((d) => d.name)).toEqual([bin]);
});

test.each([
  [1, "< 200"],
  [199, "< 200"],
  [200, "200–299"],
  [299, "200–299"],
  [499, "400–499"],
  [500, "500–699"],
  [699, "500–699"],
  [700, "700+"],
  [5000, "700+"],
  [199.5, undefined],
  [-5, undefined],
  [0, undefined],
])("%s pages fall in %s", (pages, bin) => {
  const filled = bookLengthBins([makeBook({ pages })]).filter((d) => d.value > 0);
  expect(filled.map((d) => d.name)).toEqual(bin ? [bin] : []);
});

test("books without a name to count are left out of the by-name breakdowns", () => {
  const books = [makeBook({ author: "   ", rating: 3, status: "read", series: "  ", additionalAuthors: ["", " "] })];
  expect([mostReadAuthors(books), averageRatingByAuthor(books), contributorCounts(books), seriesBreakdown(books)]).toEqual([[], [], [], []]);
  expect(statusBreakdown([makeBook({ status: undefined as unknown as string })])).toEqual([{ name: "Unknown", value: 1 }]);
});

test("the empty library gives ten and six empty bins and nothing else", () => {
  expect(ratingDistribution([])).toHaveLength(10);
  expect(ratingDistribution([]).every((d) => d.value === 0)).toBe(true);
  expect(bookLengthBins([]).map((d) => d.value)).toEqual([0, 0, 0, 0, 0, 0]);
  for (const build of [statusBreakdown, formatBreakdown, genreBreakdown, contributorCounts, mostReadAuthors, publicationDecades]) {
    expect(build([])).toEqual([]);
  }
});
