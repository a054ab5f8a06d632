import { describe, expect, test } from "vitest";
import { collapseWhitespace, identityKeyText, matchKey, normalizeMatchText, sharedCollator } from "./textKeys";
import { seeded } from "../../test/seeded";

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

// Keys are worked out in one pass for plain ASCII text, and text already collapsed is kept as it is;
// over random texts of every script, blank runs and punctuation at either end, both must equal the
// plain rules.
const plainCollapse = (text: string) => text.replace(/\s+/gu, " ").trim();
const plainIdentityKeyText = (text: string) =>
  plainCollapse(text)
    .toLocaleLowerCase()
    .replace(/[^\p{L}\p{N}\p{M}]+/gu, " ")
    .trim();
const keyPieces = [
  "a",
  "Z",
  "q",
  "I",
  "7",
  "0",
  " ",
  "  ",
  "\t",
  "\n",
  "\r",
  "\u000b",
  "\u0000",
  "-",
  ",",
  ".",
  "'",
  "_",
  "~",
  "\u007f",
  "é",
  "E\u0301",
  "Ω",
  "ж",
  "村",
  "\u00a0",
  "\u2028",
  "ﬁ",
  "İ",
  "🙂",
];
test.each(Array.from({ length: 20 }, (_, seed) => seed + 1))(
  "identityKeyText and collapseWhitespace equal the plain rules over random texts (seed %i)",
  (seed) => {
    const random = seeded(seed);
    for (let n = 0; n < 300; n += 1) {
      const asciiOnly = random.chance(0.7);
      const pieces = asciiOnly ? keyPieces.filter((piece) => [...piece].every((character) => character.charCodeAt(0) <= 0x7f)) : keyPieces;
      const text = Array.from({ length: random.below(12) }, () => random.pick(pieces) ?? "").join("");
      expect(identityKeyText(text), JSON.stringify(text)).toBe(plainIdentityKeyText(text));
      expect(collapseWhitespace(text), JSON.stringify(text)).toBe(plainCollapse(text));
    }
  },
);

test("sharedCollator returns one collator per option set", () => {
  expect(sharedCollator({ sensitivity: "base" })).toBe(sharedCollator({ sensitivity: "base" }));
  expect(sharedCollator({ numeric: true })).not.toBe(sharedCollator({ sensitivity: "base" }));
});
