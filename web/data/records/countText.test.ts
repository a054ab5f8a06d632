import { expect, test } from "vitest";
import { countList, countOf, grouped } from "./countText";

test.each([
  [0, "0 books"],
  [1, "1 book"],
  [2, "2 books"],
  [1500, "1500 books"],
])("%i is written %j", (count, text) => {
  expect(countOf(count, "book", "books")).toBe(text);
});

test("a format writes the number, the noun still follows the count", () => {
  expect(countOf(1500, "book", "books", (n) => n.toLocaleString("en"))).toBe("1,500 books");
  expect(countOf(1, "shelf", "shelves", grouped)).toBe("1 shelf");
});

test.each([
  [[300, 10, 0], "300 books and 10 shelves"],
  [[1, 1, 1], "1 book, 1 shelf and 1 goal"],
  [[0, 2, 0], "2 shelves"],
  [[0, 0, 0], ""],
])("the counts %j are listed as %j", ([books, shelves, goals], text) => {
  const kinds = [
    { count: books, singular: "book", plural: "books" },
    { count: shelves, singular: "shelf", plural: "shelves" },
    { count: goals, singular: "goal", plural: "goals" },
  ];
  expect(countList(kinds)).toBe(text);
});
