import { describe, expect, test } from "vitest";
import { collapseWhitespace, identityKeyText, matchKey, normalizeMatchText, sharedCollator } from "./textKeys";

describe("normalizeMatchText", () => {
  test.each([
    ["  Le Château — d’Été  ", "le chateau d ete"],
    ["Cafe\u0301", "cafe"],
    ["Caf\u00e9", "cafe"],
    ["Straße", "stra e"],
    ["Ærø", "r"],
    ["Лев Толстой", ""],
    [undefined, ""],
  ])("%j gives %j", (input, expected) => {
    expect(normalizeMatchText(input)).toBe(expected);
  });
});

describe("matchKey", () => {
  test("keeps Cyrillic names apart although their Latin key is empty", () => {
    expect(normalizeMatchText("Лев Толстой")).toBe(normalizeMatchText("Фёдор Достоевский"));
    expect(matchKey("Лев Толстой")).not.toBe(matchKey("Фёдор Достоевский"));
    expect(matchKey("лев  ТОЛСТОЙ")).toBe(matchKey("Лев Толстой"));
  });

  test("a script key never equals a Latin key, and text without letters proves nothing", () => {
    expect(matchKey("Αλφα")).not.toBe(matchKey("alpha"));
    expect(matchKey("—")).toBe("");
    expect(matchKey("The Hobbit")).toBe("the hobbit");
  });
});

test("identityKeyText keeps accents and other scripts", () => {
  expect(identityKeyText("  Café,  Ωmega! ")).toBe("café ωmega");
  expect(collapseWhitespace(" a \n\t b ")).toBe("a b");
});

test("sharedCollator returns one collator per option set", () => {
  expect(sharedCollator({ sensitivity: "base" })).toBe(sharedCollator({ sensitivity: "base" }));
  expect(sharedCollator({ numeric: true })).not.toBe(sharedCollator({ sensitivity: "base" }));
});
