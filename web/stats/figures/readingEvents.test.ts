// Run under several time zones by the test script (UTC, New York, Auckland).
import { expect, test } from "vitest";
import type { ReadingSession } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { firstReadDateByAuthor, listReadingEvents } from "./readingEvents";

test("one event per finished session, synthesised ones included, ascending by date", () => {
  const events = listReadingEvents(fixtureLibrary);
  expect(events.map((e) => [e.bookId, e.date, e.isReread, e.durationDays])).toEqual([
    ["b2", "2023-07-20", false, undefined],
    ["b8", "2023-07-20", false, 20],
    ["b8", "2023-07-20", true, 6],
    ["b4", "2024-01-05", false, undefined],
    ["b2", "2024-03-05", true, undefined],
    ["b3", "2024-03-10", false, 10],
    ["b3", "2024-06-01", true, 1],
    ["b2", "2024-11-30", true, undefined],
  ]);
  expect(events[3]).toEqual({ bookId: "b4", author: "  Bo Chen  ", date: "2024-01-05", year: 2024, month: 1, pages: 200, isReread: false });
  expect(events.filter((e) => e.durationDays === undefined).every((e) => !("durationDays" in e))).toBe(true);
});

const finishedBook = (startedAt: string | undefined, finishedAt: string) =>
  makeBook({
    readingSessions: [{ id: "s", ...(startedAt ? { startedAt } : {}), finishedAt, createdAt: "", updatedAt: "" } as ReadingSession],
  });

test.each([
  // start, finish, year, month, days
  ["2024-03-01", "2024-03-10", 2024, 3, 10], // New York moves its clocks on 10 March
  ["2024-11-01", "2024-11-05", 2024, 11, 5], // and back on 3 November
  ["2024-04-01", "2024-04-10", 2024, 4, 10], // Auckland leaves daylight time on 7 April
  ["2024-09-28", "2024-09-30", 2024, 9, 3], // and enters it on 29 September
  ["2023-12-31", "2024-01-01", 2024, 1, 2], // year edge, where a shifted day shows at once
  ["2024-05-05", "2024-05-05", 2024, 5, 1],
  ["2024-05-06", "2024-05-05", 2024, 5, undefined], // started after it finished
  [undefined, "2024-12-31", 2024, 12, undefined],
  [undefined, "2024-13-01", 2024, 0, undefined], // a year but no month
  [undefined, "someday", undefined, 0, undefined], // neither
])("%s to %s: year %s, month %s, %s days in every zone", (start, finish, year, month, days) => {
  const [event] = listReadingEvents([finishedBook(start, finish)]);
  expect([event.year, event.month, event.durationDays]).toEqual([year, month, days]);
});

test("a book with stored sessions gives events only from them; open and empty sessions give none", () => {
  const book = makeBook({
    readDates: ["2020-01-01"],
    readingSessions: [
      { id: "open", startedAt: "2024-02-01", createdAt: "", updatedAt: "" },
      { id: "done", finishedAt: "2024-01-10", createdAt: "", updatedAt: "" },
      null as unknown as ReadingSession,
    ],
  });
  expect(listReadingEvents([book]).map((e) => e.date)).toEqual(["2024-01-10"]);
});

test("an author's first event decides, across letter case and surrounding blanks", () => {
  const first = firstReadDateByAuthor(listReadingEvents(fixtureLibrary));
  expect(Object.fromEntries(first)).toEqual({
    "ann lee": "2023-07-20",
    "dee fox": "2023-07-20",
    "bo chen": "2024-01-05",
    "cy dunn": "2024-03-10",
  });
});

test("each call returns its own events, and a new list after an edit gives that edit's events", () => {
  const books = [makeBook({ readDates: ["2024-01-01"] })];
  const first = listReadingEvents(books);
  first[0].pages = 999;
  expect(listReadingEvents(books)[0].pages).toBe(0);
  const edited = [makeBook({ readDates: ["2024-01-01", "2024-02-02"], pages: 100 })];
  expect(listReadingEvents(edited).map((e) => [e.date, e.pages])).toEqual([
    ["2024-01-01", 100],
    ["2024-02-02", 100],
  ]);
});
