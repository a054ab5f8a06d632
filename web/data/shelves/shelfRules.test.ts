import { describe, expect, test } from "vitest";
import {
  bookOnShelf,
  copyRuleGroups,
  editableRuleGroups,
  effectiveRuleGroups,
  matchRule,
  matchRuleGroup,
  newRuleGroup,
  newShelfRule,
  patchRule,
  ruleFieldDefinitions,
  ruleGroupsComplete,
  ruleOperatorsFor,
  rulesComplete,
  shelfMembership,
} from "./shelfRules";
import type { Book, ShelfRule, ShelfRuleGroup } from "../records/records";
import { deepFreeze } from "../../test/deepFreeze";
import { makeBook, makeShelf } from "../../test/fixtures";

const rule = (field: string, operator: string, value = ""): ShelfRule => ({ id: `${field}-${operator}`, field, operator, value });
const group = (match: string | undefined, ...rules: ShelfRule[]): ShelfRuleGroup => ({ id: `g-${rules.length}`, match, rules }) as ShelfRuleGroup;
const counter = () => {
  let n = 0;
  return () => `id-${++n}`;
};

const dune = makeBook({
  title: "Dune",
  author: "Frank Herbert",
  additionalAuthors: ["Brian Herbert"],
  series: "Dune Chronicles",
  status: "read",
  condition: "Good",
  format: "Paperback",
  genre: "Science Fiction",
  tags: ["Classic", "space opera"],
  owned: true,
  rating: 4.5,
  pages: 412,
  publicationYear: 1965,
  readDates: ["2020-05-01", "2023-08-10"],
  dateAdded: "2019-02-03T22:15:00.000Z",
});
const bare = makeBook({ title: "Bare", author: "Nobody", status: "want_to_read" });

describe("matchRule", () => {
  test.each<[string, ShelfRule, Book, boolean]>([
    // text fields: trimmed, locale lower case
    ["title equals ignores case and surrounding spaces", rule("title", "equals", "  DUNE "), dune, true],
    ["title not_equals", rule("title", "not_equals", "dune"), dune, false],
    ["title contains", rule("title", "contains", "un"), dune, true],
    ["title contains a blank value matches nothing", rule("title", "contains", "  "), dune, false],
    ["title not_contains", rule("title", "not_contains", "xyz"), dune, true],
    ["title not_contains a blank value matches nothing", rule("title", "not_contains", ""), dune, false],
    ["an unknown operator on text means equals", rule("title", "gte", "dune"), dune, true],
    ["series contains", rule("series", "contains", "chron"), dune, true],
    ["absent series equals empty text", rule("series", "equals", ""), bare, true],
    ["absent series not_equals a value", rule("series", "not_equals", "Dune"), bare, true],
    ["genre is exactly", rule("genre", "equals", "science fiction"), dune, true],
    ["status is", rule("status", "equals", "read"), dune, true],
    ["status is not", rule("status", "not_equals", "read"), bare, true],
    ["format is", rule("format", "equals", "Paperback"), dune, true],
    ["format is not, absent format", rule("format", "not_equals", "Paperback"), bare, true],
    ["condition is", rule("condition", "equals", "good"), dune, true],
    // owned
    ["owned is_true", rule("owned", "is_true"), dune, true],
    ["owned is_false on an owned book", rule("owned", "is_false"), dune, false],
    ["absent ownership counts as not owned", rule("owned", "is_false"), bare, true],
    ["any other operator on owned means owned", rule("owned", "equals"), bare, false],
    // numbers
    ["rating equals", rule("rating", "equals", "4.5"), dune, true],
    ["rating equals with spaces", rule("rating", "equals", " 4.5 "), dune, true],
    ["rating not_equals", rule("rating", "not_equals", "4"), dune, true],
    ["rating gte", rule("rating", "gte", "4.5"), dune, true],
    ["rating lte", rule("rating", "lte", "4"), dune, false],
    ["no rating fails equals", rule("rating", "equals", "4"), bare, false],
    ["no rating fails not_equals too", rule("rating", "not_equals", "4"), bare, false],
    ["a non-numeric rule value fails", rule("pages", "not_equals", "many"), dune, false],
    ["empty rule value counts as 0", rule("pages", "gte", ""), dune, true],
    ["pages at most", rule("pages", "lte", "412"), dune, true],
    ["publication year at least", rule("publicationYear", "gte", "1966"), dune, false],
    ["publication year does not equal", rule("publicationYear", "not_equals", "1966"), dune, true],
    ["read count counts completion dates", rule("readCount", "equals", "2"), dune, true],
    ["read count 0 matches a never-finished book", rule("readCount", "equals", "0"), bare, true],
    // dates
    ["last read is the latest completion date", rule("lastRead", "equals", "2023-08-10"), dune, true],
    ["last read on or after", rule("lastRead", "gte", "2023-01-01"), dune, true],
    ["last read on or before", rule("lastRead", "lte", "2021-01-01"), dune, false],
    ["no completion date fails every lastRead rule", rule("lastRead", "not_equals", "2023-08-10"), bare, false],
    ["date added compares only the date part", rule("dateAdded", "gte", "2019-02-03"), dune, true],
    ["date added is", rule("dateAdded", "equals", "2019-02-03"), dune, true],
    ["date added is not", rule("dateAdded", "not_equals", "2019-02-03"), dune, false],
    ["a malformed rule date matches nothing", rule("dateAdded", "not_equals", "2019-2-3"), dune, false],
    ["a malformed book date matches nothing", rule("dateAdded", "not_equals", "2019-02-03"), makeBook({ dateAdded: "yesterday" }), false],
    // author: any author
    ["author equals the first author, trimmed and in any case", rule("author", "equals", " FRANK herbert "), dune, true],
    ["author contains a part of the first author only", rule("author", "contains", "frank"), dune, true],
    ["author equals an additional author", rule("author", "equals", "brian herbert"), dune, true],
    ["author not_equals an additional author fails", rule("author", "not_equals", "Brian Herbert"), dune, false],
    ["author contains", rule("author", "contains", "herb"), dune, true],
    ["author contains an empty value matches nothing", rule("author", "contains", ""), dune, false],
    ["author not_contains", rule("author", "not_contains", "tolkien"), dune, true],
    ["author not_contains an empty value matches nothing", rule("author", "not_contains", ""), dune, false],
    // tag: any tag
    ["tag equals", rule("tag", "equals", "classic"), dune, true],
    ["tag contains", rule("tag", "contains", "opera"), dune, true],
    ["tag contains empty matches a tagged book", rule("tag", "contains", ""), dune, true],
    ["tag contains empty fails an untagged book", rule("tag", "contains", ""), bare, false],
    ["tag not_contains empty matches an untagged book", rule("tag", "not_contains", ""), bare, true],
    ["tag not_contains empty fails a tagged book", rule("tag", "not_contains", ""), dune, false],
    ["tag not_equals", rule("tag", "not_equals", "classic"), dune, false],
    // outside the table
    ["an unknown field matches nothing", rule("publisher", "not_equals", "x"), dune, false],
    ["a prototype member name is no field", rule("constructor", "not_equals", "x"), dune, false],
  ])("%s", (_name, r, book, expected) => {
    expect(matchRule(deepFreeze(r), deepFreeze(book))).toBe(expected);
  });
});

describe("groups and shelves", () => {
  const isRead = rule("status", "equals", "read");
  const isOwned = rule("owned", "is_true");
  const isLong = rule("pages", "gte", "1000");

  test.each<[string, Pick<ShelfRuleGroup, "match" | "rules">, boolean]>([
    ["no match means all", group(undefined, isRead, isLong), false],
    ["all", group("all", isRead, isOwned), true],
    ["any", group("any", isLong, isRead), true],
    ["an odd match value means all", group("either", isLong, isRead), false],
    ["a group without rules", group("any"), false],
  ])("matchRuleGroup: %s", (_name, g, expected) => {
    expect(matchRuleGroup(g, dune)).toBe(expected);
  });

  test.each<[string, Partial<Parameters<typeof makeShelf>[0]>, boolean]>([
    ["two groups without a shelf match combine with OR", { ruleGroups: [group("all", isLong), group(undefined, isRead)] }, true],
    ["shelf match all needs every group", { match: "all", ruleGroups: [group("all", isLong), group("all", isRead)] }, false],
    ["shelf match any", { match: "any", ruleGroups: [group("all", isLong), group("all", isRead)] }, true],
    ["only empty groups match nothing, legacy rules ignored", { ruleGroups: [group("all"), group("any")], rules: [isRead] }, false],
    ["legacy rules with match any match on one rule", { match: "any", rules: [isLong, rule("title", "equals", "x"), isRead] }, true],
    ["legacy rules default to all", { rules: [isLong, isRead] }, false],
    ["no rules at all", {}, false],
  ])("smart shelf: %s", (_name, fields, expected) => {
    expect(bookOnShelf(deepFreeze(makeShelf({ kind: "smart", ...fields })), dune)).toBe(expected);
  });

  test("a regular shelf holds the books that name it, whatever rules it carries", () => {
    const shelf = makeShelf({ id: "s1", kind: "manual", rules: [isRead] });
    expect(bookOnShelf(shelf, makeBook({ shelfIds: ["s1"] }))).toBe(true);
    expect(bookOnShelf(shelf, dune)).toBe(false);
    expect(bookOnShelf(makeShelf({ id: "s1", kind: "odd" }), { ...bare, shelfIds: undefined } as unknown as Book)).toBe(false);
  });

  test("effectiveRuleGroups keeps non-empty groups, numbers those without id, and falls back to legacy rules", () => {
    const noId = { match: "any", rules: [isRead] } as unknown as ShelfRuleGroup;
    expect(effectiveRuleGroups({ ruleGroups: [group("all"), noId, { ...group("x", isOwned), id: "kept" }] })).toEqual([
      { id: "group-1", match: "any", rules: [isRead] },
      { id: "kept", match: "all", rules: [isOwned] },
    ]);
    expect(effectiveRuleGroups({ ruleGroups: [], match: "any", rules: [isRead] })).toEqual([{ id: "legacy", match: "any", rules: [isRead] }]);
    expect(effectiveRuleGroups({ ruleGroups: [group("all")], rules: [isRead] })).toEqual([]);
  });
});

describe("shelfMembership", () => {
  test("gives every book its shelf names in shelf order and every shelf its count in one pass", () => {
    const shelves = [
      makeShelf({ id: "fav", name: "Favourites" }),
      makeShelf({ id: "read", name: "Finished", kind: "smart", ruleGroups: [group("all", rule("status", "equals", "read"))] }),
      makeShelf({ id: "none", name: "Empty" }),
    ];
    const books = [
      { ...dune, id: "d", shelfIds: ["fav"] },
      { ...bare, id: "b" },
    ];
    const { shelfNames, bookCounts } = shelfMembership(books, shelves);
    expect(Object.fromEntries(shelfNames)).toEqual({ d: ["Favourites", "Finished"], b: [] });
    expect(Object.fromEntries(bookCounts)).toEqual({ fav: 1, read: 1, none: 0 });
  });
});

describe("rule editing", () => {
  test("fields come in menu order and each kind offers its operators", () => {
    expect(ruleFieldDefinitions.map((d) => d.field)).toEqual([
      "status",
      "condition",
      "owned",
      "rating",
      "title",
      "author",
      "series",
      "format",
      "genre",
      "tag",
      "pages",
      "publicationYear",
      "readCount",
      "lastRead",
      "dateAdded",
    ]);
    expect(ruleOperatorsFor("owned").map((o) => o.label)).toEqual(["is owned", "is not owned"]);
    expect(ruleOperatorsFor("dateAdded").map((o) => o.label)).toEqual(["is", "is not", "is on or after", "is on or before"]);
    expect(ruleOperatorsFor("title").map((o) => o.value)).toEqual(["contains", "not_contains", "equals", "not_equals"]);
    expect(ruleOperatorsFor("rating").map((o) => o.label)).toEqual(["equals", "does not equal", "is at least", "is at most"]);
    expect(ruleOperatorsFor("format").map((o) => o.label)).toEqual(["is", "is not"]);
    expect(ruleOperatorsFor("publisher")).toEqual([]);
  });

  test.each([
    ["status", "equals", "read"],
    ["format", "equals", "Paperback"],
    ["condition", "equals", "Good"],
    ["owned", "is_true", ""],
    ["title", "equals", ""],
  ])("a new %s rule starts as %s %j", (field, operator, value) => {
    expect(newShelfRule(field, () => "r")).toEqual({ id: "r", field, operator, value });
  });

  test("newShelfRule and newRuleGroup default to a status rule in an all group", () => {
    const ids = counter();
    expect(newRuleGroup(undefined, ids)).toEqual({
      id: "id-1",
      match: "all",
      rules: [{ id: "id-2", field: "status", operator: "equals", value: "read" }],
    });
  });

  test("patchRule resets operator and value when the field changes", () => {
    const r = deepFreeze(rule("title", "contains", "dune"));
    expect(patchRule(r, { value: "x" })).toEqual({ ...r, value: "x" });
    expect(patchRule(r, { field: "owned" })).toEqual({ id: r.id, field: "owned", operator: "is_true", value: "" });
    expect(patchRule(r, { field: "format", operator: "not_equals" })).toMatchObject({ operator: "equals", value: "Paperback" });
  });

  test.each<[string, unknown, boolean]>([
    ["no rules", [], false],
    ["a blank value", [rule("title", "contains", "  ")], false],
    ["a boolean rule needs no value", [rule("owned", "is_true")], true],
    ["every rule has a value", [rule("title", "contains", "a"), rule("pages", "gte", "3")], true],
  ])("rulesComplete: %s", (_name, rules, expected) => {
    expect(rulesComplete(rules)).toBe(expected);
  });

  test("ruleGroupsComplete needs at least one group, each with complete rules", () => {
    expect(ruleGroupsComplete([])).toBe(false);
    expect(ruleGroupsComplete([group("all", rule("owned", "is_true")), group("all")])).toBe(false);
    expect(ruleGroupsComplete([group("all", rule("owned", "is_true"))])).toBe(true);
  });

  test("copyRuleGroups copies groups and rules deeply", () => {
    const groups = deepFreeze([group("any", rule("title", "contains", "a"))]);
    const copy = copyRuleGroups(groups);
    expect(copy).toEqual(groups);
    expect(copy[0]).not.toBe(groups[0]);
    expect(copy[0].rules[0]).not.toBe(groups[0].rules[0]);
  });

  test.each<[string, Parameters<typeof makeShelf>[0], ShelfRuleGroup[]]>([
    ["grouped shelf: a copy of its groups", { ruleGroups: [group("any", rule("tag", "contains", "x"))] }, [group("any", rule("tag", "contains", "x"))]],
    [
      "legacy shelf: one group with its match",
      { match: "any", rules: [rule("tag", "contains", "x")] },
      [{ id: "id-1", match: "any", rules: [rule("tag", "contains", "x")] }],
    ],
    ["legacy shelf without match: all", { rules: [rule("tag", "contains", "x")] }, [{ id: "id-1", match: "all", rules: [rule("tag", "contains", "x")] }]],
    ["no rules: a fresh group", {}, [newRuleGroup("all", counter())]],
  ])("editableRuleGroups, %s", (_name, fields, expected) => {
    expect(editableRuleGroups(deepFreeze(makeShelf({ kind: "smart", ...fields })), counter())).toEqual(expected);
  });
});
