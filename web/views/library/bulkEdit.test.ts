import { describe, expect, test } from "vitest";
import { addTags, applyBulkEdit, bulkDeleteQuestion, initialBulkEditChoice, parseTagsText, removeTags, type BulkEditChoice } from "./bulkEdit";
import type { Book } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

const NOW = "2025-03-04T05:06:07.890Z";

const books = deepFreeze([
  makeBook({
    id: "a",
    status: "read",
    condition: "Poor",
    owned: false,
    shelfIds: ["s1"],
    tags: ["Fantasy"],
    rating: 4,
    readDates: ["2024-05-01"],
    readingSessions: [{ id: "r1", startDate: "2024-04-01", finishDate: "2024-05-01", createdAt: NOW, updatedAt: NOW }],
  }),
  makeBook({ id: "b", status: "on_hold", shelfIds: [], tags: [] }),
]);

const choose = (change: Partial<BulkEditChoice>): BulkEditChoice => ({ ...initialBulkEditChoice, ...change });

/** The book with the field set (or removed when undefined) and stamped. */
function expected(book: Book, field: keyof Book, value: unknown): Book {
  const next: Book = { ...book, [field]: value, updatedAt: NOW };
  if (value === undefined) delete next[field];
  return next;
}

describe("applying one action to every selected book", () => {
  test.each<[string, Partial<BulkEditChoice>, keyof Book, [unknown, unknown]]>([
    ["a status change", { action: "status", status: "want_to_read" }, "status", ["want_to_read", "want_to_read"]],
    ["a condition", { action: "condition", condition: "Like New" }, "condition", ["Like New", "Like New"]],
    ["Clear condition", { action: "condition", condition: "" }, "condition", [undefined, undefined]],
    ["ownership on", { action: "ownership", ownership: "true" }, "owned", [true, true]],
    ["ownership off", { action: "ownership", ownership: "false" }, "owned", [false, false]],
    ["adding to a shelf, once only", { action: "add_shelf", shelfId: "s1" }, "shelfIds", [["s1"], ["s1"]]],
    ["removing from a shelf", { action: "remove_shelf", shelfId: "s1" }, "shelfIds", [[], []]],
    [
      "adding tags",
      { action: "add_tags", tagsText: " fantasy, new ,, Fantasy" },
      "tags",
      [
        ["Fantasy", "fantasy", "new"],
        ["fantasy", "new", "Fantasy"],
      ],
    ],
    ["removing tags ignoring case", { action: "remove_tags", tagsText: "FANTASY, absent" }, "tags", [[], []]],
  ])("%s changes that field only and stamps every book with one time", (_name, change, field, values) => {
    const result = applyBulkEdit(books, choose(change), NOW);
    expect(result).toStrictEqual([expected(books[0], field, values[0]), expected(books[1], field, values[1])]);
  });

  test.each<[string, Partial<BulkEditChoice>]>([
    ["adding to no shelf", { action: "add_shelf", shelfId: undefined }],
    ["removing from no shelf", { action: "remove_shelf", shelfId: "" }],
    ["adding no tags", { action: "add_tags", tagsText: "" }],
    ["removing only blank tags", { action: "remove_tags", tagsText: " , ," }],
  ])("%s passes the books on unchanged and unstamped", (_name, change) => {
    const result = applyBulkEdit(books, choose(change), NOW);
    expect(result).toHaveLength(2);
    result.forEach((book, index) => expect(book).toBe(books[index]));
  });

  test("a book without lists of its own gains them", () => {
    const bare = deepFreeze({ ...makeBook({ id: "c" }), tags: undefined, shelfIds: undefined } as unknown as Book);
    expect(applyBulkEdit([bare], choose({ action: "add_tags", tagsText: "new" }), NOW)[0].tags).toEqual(["new"]);
    expect(applyBulkEdit([bare], choose({ action: "add_shelf", shelfId: "s2" }), NOW)[0].shelfIds).toEqual(["s2"]);
  });
});

describe("tag rules", () => {
  test.each<[string, string[]]>([
    ["", []],
    [" , ,", []],
    ["science fiction, favorite", ["science fiction", "favorite"]],
    ["  b ,a,, b", ["b", "a", "b"]],
  ])("the tags typed as %j are %j", (text, tags) => {
    expect(parseTagsText(text)).toEqual(tags);
  });

  test("adding keeps the order, appends new texts once and treats other letter case as new", () => {
    expect(addTags(["Fantasy", "old"], ["fantasy", "new", "new", "old"])).toEqual(["Fantasy", "old", "fantasy", "new"]);
  });

  test("removing takes every form of a given tag, whatever its case", () => {
    const added = addTags(["Fantasy"], parseTagsText("fantasy, new"));
    expect(added).toEqual(["Fantasy", "fantasy", "new"]);
    expect(removeTags(added, ["FANTASY"])).toEqual(["new"]);
  });
});

test.each([
  [1, "Delete 1 selected book? This can be recovered from a recent safety backup if necessary."],
  [1200, `Delete ${(1200).toLocaleString()} selected books? This can be recovered from a recent safety backup if necessary.`],
])("the delete question for %d", (count, question) => {
  expect(bulkDeleteQuestion(count)).toBe(question);
});
