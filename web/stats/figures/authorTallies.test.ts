import { expect, test } from "vitest";
import type { Book } from "../../data/records/records";
import { sharedCollator } from "../../data/records/textKeys";
import { makeBook } from "../../test/fixtures";
import { averageRatingByAuthor, contributorCounts, mostReadAuthors } from "./breakdowns";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { libraryFacts } from "../../test/libraryFacts";
import { buildLibrarySummary } from "./librarySummary";
import { addCount, Means, rankCounts, trimmedText } from "./statHelpers";

/** The author figures read plainly: one map per figure, filled in list order, then fully sorted. */
function plainAuthorFigures(books: readonly Book[]) {
  const authors = new Set<string>();
  const contributors = new Map<string, number>();
  const readings = new Map<string, number>();
  const ratings = new Means<string>();
  for (const { author, readings: count, rating, book } of libraryFacts(books)) {
    if (author.trim() !== "") authors.add(author.trim());
    const names = new Set<string>();
    for (const name of [author, ...(Array.isArray(book.additionalAuthors) ? book.additionalAuthors : [])]) {
      if (trimmedText(name) !== "") names.add(trimmedText(name));
    }
    for (const name of names) addCount(contributors, name);
    if (count > 0 && author.trim() !== "") addCount(readings, author, count);
    if (rating !== undefined && author.trim() !== "") ratings.add(author, rating);
  }
  const collator = sharedCollator();
  const byRating = ratings
    .entries()
    .sort((a, b) => b.value - a.value || b.count - a.count || collator.compare(a.key, b.key))
    .map(({ key, value, count }) => ({ name: key, value, count }));
  return { uniqueAuthors: authors.size, contributors: rankCounts(contributors), readings: rankCounts(readings), byRating };
}

const awkward: Book[] = [
  makeBook({ author: "Ann Lee", additionalAuthors: ["Ann Lee", " Ann Lee", "Eve Gray"], rating: 4, status: "read" }),
  makeBook({ author: " Ann Lee ", additionalAuthors: [""], rating: -0, readDates: ["2020-01-01", "2021-01-01"] }),
  makeBook({ author: "Eve Gray", additionalAuthors: [null, 7, "  "] as unknown as string[], rating: 5 }),
  makeBook({ author: "", additionalAuthors: ["Bo Chen", "bo chen"], rating: 3, status: "read" }),
  makeBook({ author: "   ", rating: 2, status: "read" }),
  makeBook({ author: 42 as unknown as string, additionalAuthors: "Cy Dunn" as unknown as string[], status: "read" }),
  makeBook({ author: "Bo Chen", rating: 3, status: "read" }),
  makeBook({ author: "Cy Dunn", additionalAuthors: ["Ann Lee"], rating: 4.5, readDates: ["2022-02-02"] }),
];

/** A larger library with many repeated and case-twin names. */
const generated: Book[] = Array.from({ length: 600 }, (_, i) =>
  makeBook({
    author: ["Ann Lee", "ann lee", " Ann Lee", "Bo Chen", "", `Writer ${i % 37}`][i % 6],
    additionalAuthors: i % 4 === 0 ? [`Writer ${i % 11}`, "Ann Lee"] : [],
    rating: i % 3 === 0 ? undefined : (i % 10) / 2,
    status: i % 5 === 0 ? "want_to_read" : "read",
    readDates: i % 7 === 0 ? ["2020-05-05", "2021-05-05"] : [],
  }),
);

test.each([
  ["the fixture library", fixtureLibrary],
  ["awkward names", awkward],
  ["a generated library", generated],
])("the author figures of %s equal their plain reading", (_, books) => {
  const plain = plainAuthorFigures(books);
  expect(buildLibrarySummary(books).uniqueAuthors).toBe(plain.uniqueAuthors);
  expect(contributorCounts(books)).toEqual(plain.contributors);
  expect(mostReadAuthors(books)).toEqual(plain.readings);
  expect(averageRatingByAuthor(books)).toEqual(plain.byRating);
  expect(mostReadAuthors(books, 3)).toEqual(plain.readings.slice(0, 3));
  expect(plain.contributors.length).toBeGreaterThan(1);
});
