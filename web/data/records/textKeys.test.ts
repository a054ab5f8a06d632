import { afterEach, describe, expect, test, vi } from "vitest";
import { collapseWhitespace, identityKeyLastCode, identityKeyText, matchKey, normalizeMatchText, sharedCollator } from "./textKeys";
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
const lastCodeOf = (key: string) => (key === "" ? 0 : key.charCodeAt(key.length - 1));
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
      // The key's last character told from the end of the text: always for ASCII, and then right.
      const lastCode = identityKeyLastCode(text);
      if (asciiOnly) expect(lastCode, JSON.stringify(text)).toBeDefined();
      if (lastCode !== undefined) expect(lastCode, JSON.stringify(text)).toBe(lastCodeOf(plainIdentityKeyText(text)));
    }
  },
);

// ASCII takes the plain mapping only where the locale maps it the same: over random texts under the
// default locale and under two whose rules differ for Latin letters (the Turkish and the Lithuanian I).
describe.each([undefined, "tr", "lt"])("localeLowerCase under the locale %s", (locale) => {
  const own = String.prototype.toLocaleLowerCase;
  afterEach(() => vi.restoreAllMocks());

  test("equals the locale's own lower-casing of random texts", async () => {
    vi.spyOn(String.prototype, "toLocaleLowerCase").mockImplementation(function (this: string) {
      return own.call(this, locale);
    });
    // The locale's mapping is looked at once per page: a fresh module looks at this one.
    vi.resetModules();
    const { localeLowerCase, identityKeyLastCode: lastCodeUnderLocale } = await import("./textKeys");
    const pieces = [...keyPieces, "Ì", "Σ", "ς", "ẞ"];
    const ascii = pieces.filter((piece) => [...piece].every((character) => character.charCodeAt(0) <= 0x7f));
    const random = seeded(locale?.length ?? 7);
    for (let n = 0; n < 2000; n += 1) {
      const text = Array.from({ length: random.below(10) }, () => random.pick(random.chance(0.6) ? ascii : pieces) ?? "").join("");
      expect(localeLowerCase(text), JSON.stringify(text)).toBe(own.call(text, locale));
      const lastCode = lastCodeUnderLocale(text);
      if (lastCode !== undefined) expect(lastCode, JSON.stringify(text)).toBe(lastCodeOf(plainIdentityKeyText(text)));
    }
  });
});

test("sharedCollator returns one collator per option set", () => {
  expect(sharedCollator({ sensitivity: "base" })).toBe(sharedCollator({ sensitivity: "base" }));
  expect(sharedCollator({ numeric: true })).not.toBe(sharedCollator({ sensitivity: "base" }));
});
