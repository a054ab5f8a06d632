import { expect, test } from "vitest";
import { finiteNumber, perBookList, rankCounts, yearOf } from "./statHelpers";

test.each([
  ["2024-03-05", 2024],
  ["2024-03-05T10:00:00.000Z", 2024],
  ["0999-01-01", 999],
  ["0000-01-01", undefined],
  [" 202-01-01", undefined],
  ["-202-01-01", undefined],
  ["soon", undefined],
  ["2024", 2024],
  ["202", undefined],
  ["20a4-01-01", undefined],
  ["２０２４-01-01", undefined],
  ["/024-01-01", undefined],
  ["", undefined],
  [undefined, undefined],
  [2024, undefined],
])("yearOf(%j) is %s", (text, year) => {
  expect(yearOf(text)).toBe(year);
});

test.each([
  [300, 300],
  ["300", 300],
  [" 4.5 ", 4.5],
  ["", undefined],
  ["  ", undefined],
  ["abc", undefined],
  [null, undefined],
  [Number.NaN, undefined],
  [Infinity, undefined],
  [true, undefined],
])("finiteNumber(%j) is %s", (value, expected) => {
  expect(finiteNumber(value)).toBe(expected);
});

test("ranked counts: largest first, ties by name in the user's collation", () => {
  const counts = new Map([
    ["beta", 2],
    ["Alpha", 2],
    ["gamma", 5],
    ["delta", 1],
  ]);
  expect(rankCounts(counts).map((d) => d.name)).toEqual(["gamma", "Alpha", "beta", "delta"]);
});

test("a derivation is shared per list and made again for a new or resized list", () => {
  let derived = 0;
  const lengthOf = perBookList((list: readonly number[]) => {
    derived += 1;
    return list.length;
  });
  const list = [1, 2];
  expect([lengthOf(list), lengthOf(list)]).toEqual([2, 2]);
  expect(derived).toBe(1);
  expect(lengthOf([...list])).toBe(2);
  list.push(3);
  expect(lengthOf(list)).toBe(3);
  expect(derived).toBe(3);
});
