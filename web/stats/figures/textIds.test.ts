import { expect, test } from "vitest";
import { TextIds, TrimmedTextIds } from "./textIds";

test("texts are numbered in the order first seen, past the few compared one by one", () => {
  const ids = new TextIds();
  const texts = Array.from({ length: 20 }, (_, i) => `text ${i % 13}`);
  // Built anew each time, as texts read from storage are: equal content, never the same string.
  const numbers = texts.map((text) => ids.idOf(text.split("").join("")));
  expect(numbers).toEqual(texts.map((_, i) => i % 13));
  expect(ids.texts).toEqual(texts.slice(0, 13));
  expect(ids.size).toBe(13);
  expect([ids.find("text 12"), ids.find("text 13"), new TextIds().find("")]).toEqual([12, -1, -1]);
});

test.each([
  [
    ["Fantasy", " Fantasy ", "fantasy", "Fantasy"],
    [0, 0, 1, 0],
    ["Fantasy", "fantasy"],
  ],
  [
    [undefined, "", "  ", 3, null, "x"],
    [0, 0, 0, 0, 0, 1],
    ["", "x"],
  ],
  [Array.from({ length: 12 }, (_, i) => `${" ".repeat(i % 3)}n${i % 5}`), [0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1], ["n0", "n1", "n2", "n3", "n4"]],
])("trimmed numbers of %j", (values, numbers, texts) => {
  const ids = new TrimmedTextIds();
  expect(values.map((value) => ids.idOf(value))).toEqual(numbers);
  expect(ids.texts).toEqual(texts);
});

test("a likely number is taken only when it is the text's own", () => {
  const ids = new TextIds();
  ["a", "b", "c"].forEach((text) => ids.idOf(text));
  expect([ids.idOf("b", 1), ids.idOf("b", 0), ids.idOf("d", 2), ids.idOf("d", 3)]).toEqual([1, 1, 3, 3]);
  const trimmed = new TrimmedTextIds();
  [" x", "y"].forEach((value) => trimmed.idOf(value));
  expect([trimmed.idOf("x", 0), trimmed.idOf(" x ", 0), trimmed.idOf("y", 0), trimmed.idOf(undefined, 1), trimmed.idOf("z", 1)]).toEqual([0, 0, 1, 2, 3]);
  expect(trimmed.texts).toEqual(["x", "y", "", "z"]);
});
