import { describe, expect, test } from "vitest";
import { isFilledValue, toCatalogCandidate, toCatalogCandidates } from "./catalogCandidate";
import { collectSeriesMemberships } from "./catalogFill";

describe("isFilledValue", () => {
  test.each<[unknown, boolean]>([
    [undefined, false],
    [null, false],
    ["", false],
    [" \t", false],
    ["a", true],
    [0, true],
    [Number.NaN, false],
    [Number.POSITIVE_INFINITY, false],
    [[], false],
    [["", " "], false],
    [["", "x"], true],
    [false, true],
    [{}, true],
  ])("%j is filled: %s", (value, filled) => {
    expect(isFilledValue(value)).toBe(filled);
  });
});

describe("checking catalogue records", () => {
  test("fields are coerced to their types and unusable ones are left out", () => {
    const candidate = toCatalogCandidate({
      source: "openlibrary",
      title: "Dune",
      author: null,
      additionalAuthors: "Brian Herbert",
      pages: "412",
      publicationYear: "soon",
      exactEdition: "yes",
      isbn: 9780441013593,
      coverUrls: ["https://c/a.jpg", 7, null],
      subjects: [null, "Science fiction"],
      sourceRefs: [{ provider: "openlibrary", workId: "W1" }, { workId: "W2" }, "junk"],
      fieldSources: { title: "openlibrary", pages: 3 },
      seriesMemberships: [{ name: "Dune", volume: 1, metadata: "x" }, { volume: "2" }],
      seriesMetadata: { name: "Dune", books: [{ title: "Dune", position: 1 }, 5] },
      unknownKey: { kept: true },
    });
    expect(candidate).toEqual({
      source: "openlibrary",
      title: "Dune",
      author: "",
      additionalAuthors: [],
      pages: 412,
      isbn: "9780441013593",
      coverUrls: ["https://c/a.jpg"],
      subjects: ["Science fiction"],
      sourceRefs: [{ provider: "openlibrary", workId: "W1" }],
      fieldSources: { title: "openlibrary" },
      seriesMemberships: [{ name: "Dune", volume: "1" }],
      seriesMetadata: { provider: "", id: "", name: "Dune", books: [{ providerId: "", title: "Dune", position: "1" }] },
      unknownKey: { kept: true },
    });
  });

  test("empty and blank texts are missing, so a snapshot's series name stands in for an empty series", () => {
    const candidate = toCatalogCandidate({
      title: "Dune",
      series: "",
      seriesVolume: " ",
      coverUrl: "",
      isbn: "",
      seriesMetadata: { name: "Dune Saga", books: [] },
    });
    for (const key of ["series", "seriesVolume", "coverUrl", "isbn"]) expect(Object.hasOwn(candidate!, key)).toBe(false);
    expect(collectSeriesMemberships(candidate!).map((membership) => membership.name)).toEqual(["Dune Saga"]);
  });

  test("an own __proto__ key stays data", () => {
    const candidate = toCatalogCandidate(JSON.parse('{"title":"T","__proto__":{"polluted":true},"fieldSources":{"__proto__":"x"}}'));
    expect(({} as { polluted?: boolean }).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(candidate)).toBe(Object.prototype);
    expect(Object.hasOwn(candidate?.fieldSources ?? {}, "__proto__")).toBe(true);
  });

  test("records without a usable title, and answers that are not records, are left out with a warning", () => {
    const { items, warnings } = toCatalogCandidates([null, "text", [], { title: "  " }, { title: 12 }, { title: "Kept" }]);
    expect(items.map((item) => item.title)).toEqual(["12", "Kept"]);
    expect(warnings).toHaveLength(4);
  });
});
