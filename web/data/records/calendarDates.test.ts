// Run under several time zones by the test script (UTC, New York, Auckland).
import { expect, test } from "vitest";
import { calendarDateFields, dayNumber, isoDayNumber, daySpan, parseCalendarDate, todayUtc } from "./calendarDates";

test("a calendar date is read at local noon on its own day", () => {
  const date = parseCalendarDate("2024-03-10")!;
  expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2024, 2, 10, 12]);
  expect(parseCalendarDate("2024-02-30")).toBeUndefined();
  expect(parseCalendarDate("soon")).toBeUndefined();
});

test.each([
  ["2024-01-01", "2024-01-01", 1],
  ["2024-01-01", "2024-01-02", 2],
  ["2024-03-09", "2024-03-11", 3],
  ["2023-12-31", "2024-12-31", 367],
  ["2024-01-02", "2024-01-01", undefined],
  ["", "2024-01-01", undefined],
  ["2024-01-01", "not a date", undefined],
])("daySpan(%s, %s) is %s in every zone", (start, finish, expected) => {
  expect(daySpan(start, finish)).toBe(expected);
});

test("day numbers count from 1970-01-01 by the date's own fields", () => {
  expect(dayNumber("1970-01-01")).toBe(0);
  expect(dayNumber("2024-01-01")).toBe(19723);
});

test.each([
  "2024-03-10",
  "2024-02-29",
  "2023-02-29",
  " 2024-12-31 ",
  "2024-01-05T23:30:00.000Z",
  "0050-06-01",
  "0004-02-29",
  "1969-12-31",
  "2024-13-01",
  "soon",
  "",
  20240101,
])("the fields of %j are the year, month and day number read the long way", (text) => {
  const date = parseCalendarDate(text);
  const expected = date && { year: date.getFullYear(), month: date.getMonth() + 1, dayNumber: dayNumber(text) };
  expect(calendarDateFields(text)).toEqual(expected);
});

test("a date written YYYY-MM-DD reads from its digits as dayNumber reads it; any other text is left to dayNumber", () => {
  const texts = [
    "2024-02-29",
    "2023-02-29",
    "2000-02-29",
    "1900-02-29",
    "2024-04-31",
    "2024-12-31",
    "2024-00-10",
    "2024-13-01",
    "2024-01-00",
    "1000-01-01",
    "0999-12-31",
    "0050-06-01",
    "9999-12-31",
    "1969-12-31",
    "2024-1-05",
    "2024/01/05",
    " 2024-01-05",
    "2024-01-05 ",
    "2024-01-05T10",
    "2024-0a-05",
  ];
  for (let day = -400; day < 1200; day += 7) texts.push(new Date((day * 37 + 3) * 86_400_000).toISOString().slice(0, 10));
  const modern = (text: string) => /^\d{4}-\d{2}-\d{2}$/.test(text) && Number(text.slice(0, 4)) >= 1000;
  for (const text of texts) {
    const fast = isoDayNumber(text);
    if (!Number.isNaN(fast)) expect([text, fast]).toEqual([text, dayNumber(text)]);
    // Refused: another form, or a modern date that does not exist.
    else if (modern(text)) expect([text, dayNumber(text)]).toEqual([text, undefined]);
  }
  expect(texts.filter((text) => !Number.isNaN(isoDayNumber(text))).length).toBeGreaterThan(200);
});

test("today is the UTC date", () => {
  expect(todayUtc(() => new Date("2024-06-30T23:30:00.000-05:00"))).toBe("2024-07-01");
});

test("a span across a daylight-saving change still counts whole days", () => {
  expect(daySpan("2024-03-30", "2024-04-01")).toBe(3);
  expect(daySpan("2024-10-26", "2024-10-28")).toBe(3);
});
