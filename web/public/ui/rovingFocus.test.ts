import { expect, test } from "vitest";
import { rovingIndex, type Orientation } from "./rovingFocus";

test.each<[string, number, Orientation, number | undefined]>([
  ["ArrowRight", 0, "horizontal", 1],
  ["ArrowRight", 6, "horizontal", 0],
  ["ArrowLeft", 0, "horizontal", 6],
  ["ArrowDown", 2, "horizontal", undefined],
  ["ArrowDown", 2, "vertical", 3],
  ["ArrowUp", 0, "vertical", 6],
  ["ArrowRight", 2, "vertical", undefined],
  ["Home", 4, "horizontal", 0],
  ["End", 1, "vertical", 6],
  ["Enter", 3, "horizontal", undefined],
])("%s from %i (%s) in seven items goes to %j", (key, index, orientation, expected) => {
  expect(rovingIndex(key, index, 7, orientation)).toBe(expected);
});

test("an empty group moves nowhere", () => {
  expect(rovingIndex("Home", 0, 0, "horizontal")).toBeUndefined();
});
