// Run under several time zones by the test script (UTC, New York, Auckland).
import { expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { buildReadingPace } from "./readingPace";

test("pace of the fixture library, spans counted across clock changes", () => {
  const pace = buildReadingPace(fixtureLibrary);
  expect(pace.timedReads).toBe(4); // 20, 6, 10 and 1 days
  expect(pace.averageDaysToFinish).toBe(37 / 4);
  expect(pace.fastestDays).toBe(1);
  expect(pace.averagePagesPerDay).toBeCloseTo((320 / 20 + 320 / 6 + 700 / 10 + 700 / 1) / 4, 10);
  expect(pace.averagePagesPerRead).toBe(2837 / 8);
});

test("events of books without pages count in the divisor of pages per read", () => {
  const unpaged = Array.from({ length: 10 }, (_, i) => makeBook({ id: `u${i}`, readDates: ["2024-01-01"] }));
  const paged = makeBook({ id: "p", pages: 300, readDates: ["2024-02-01"] });
  const pace = buildReadingPace([...unpaged, paged]);
  expect(pace.averagePagesPerRead).toBe(300 / 11);
  expect([pace.timedReads, pace.averageDaysToFinish, pace.averagePagesPerDay]).toEqual([0, null, null]);
});

test.each([
  ["the empty library", []],
  ["events without pages", [makeBook({ readDates: ["2024-01-01"] })]],
])("%s gives no averages", (_, books) => {
  expect(buildReadingPace(books)).toEqual({
    timedReads: 0,
    averageDaysToFinish: null,
    fastestDays: null,
    averagePagesPerDay: null,
    averagePagesPerRead: null,
  });
});
