import { expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { fixtureLibrary } from "../../test/fixtureLibrary";
import { libraryFlow } from "./addedAgainstRead";

test("books added and events per year, a year on one side only with 0 on the other", () => {
  expect(libraryFlow(fixtureLibrary)).toEqual([
    { name: "2022", added: 1, read: 0 },
    { name: "2023", added: 2, read: 3 },
    { name: "2024", added: 4, read: 5 },
  ]);
});

test("a book read without dates and without an added date adds nothing", () => {
  expect(libraryFlow([makeBook({ status: "read" })])).toEqual([]);
  expect(libraryFlow([makeBook({ readDates: ["2025-05-05"] })])).toEqual([{ name: "2025", added: 0, read: 1 }]);
});
