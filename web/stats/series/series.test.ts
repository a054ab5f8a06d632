import { describe, expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import type { Book, SeriesCatalogBook, SeriesCompletionOverride, SeriesMetadata } from "../../data/records/records";
import { parseSeriesPositions } from "./seriesPositions";
import { sameIsbn } from "../../data/records/isbn";
import { buildSeriesProgress, findLibraryBookForEntry, inferSeriesLength, latestSeriesOverride, reconcileSeriesCatalog, scoreSeriesCandidate } from "./series";
import { handleSaveSeriesCompletion } from "./seriesFlows";

const row = (providerId: string, position: string, title = `Book ${providerId}`, extra: Partial<SeriesCatalogBook> = {}): SeriesCatalogBook => ({
  providerId,
  title,
  position,
  ...extra,
});
const snapshot = (books: SeriesCatalogBook[], extra: Partial<SeriesMetadata> = {}): SeriesMetadata => ({
  provider: "hardcover",
  id: "s1",
  name: "Saga",
  books,
  ...extra,
});
const override = (fields: Partial<SeriesCompletionOverride> = {}): SeriesCompletionOverride => ({
  includedProviderIds: [],
  excludedProviderIds: [],
  updatedAt: "2024-01-01T00:00:00.000Z",
  ...fields,
});
/** Two editions of each of positions 1–4 and a novella at 1.5. */
const editions = snapshot([
  row("1a", "1"),
  row("1b", "1"),
  row("2a", "2", "Book Two", { author: "Ann" }),
  row("2b", "2", "Livre Deux", { author: "Ann" }),
  row("3a", "3"),
  row("3b", "3"),
  row("4a", "4"),
  row("4b", "4"),
  row("n", "1.5", "Novella"),
]);
const positions = (entries: SeriesCatalogBook[]) => entries.map((entry) => `${entry.providerId}@${entry.position}`);

test.each([
  ["", []],
  ["3", [3]],
  ["#3", [3]],
  ["# 2", [2]],
  ["1.5", [1.5]],
  ["0", [0]],
  ["2–4", [2, 3, 4]],
  ["2 - 4", [2, 3, 4]],
  ["1 & 2", [1, 2]],
  ["1, 2 and 3", [1, 2, 3]],
  ["1+2", [1, 2]],
  ["0 & 1", [1]],
  ["3a", []],
  ["Book 3", []],
  ["5-3", []],
  ["1-60", []],
])("positions of %j", (text, expected) => {
  expect(parseSeriesPositions(text)).toEqual(expected);
});

test.each([
  ["0-306-40615-2", "978-0-306-40615-7", true],
  ["030640615X", "9780306406157", true],
  ["9780306406157", "9780306406157", true],
  ["0306406152", "0306406153", false],
  ["", "9780306406157", false],
  ["12345", "12345", false],
])("sameIsbn(%s, %s) is %s", (a, b, same) => {
  expect(sameIsbn(a, b)).toBe(same);
});

test.each([
  [["1", "1", "2", "2", "3", "3", "5", "5"], 5],
  [["1", "2", "3", "4"], undefined],
  [["1", "1", "2", "2"], 2],
  [["1", "1", "1", "1"], undefined],
])("series length of %j is %s", (rows, length) => {
  expect(inferSeriesLength(rows.map((p, i) => row(String(i), p)))).toBe(length);
});

describe("reconcileSeriesCatalog", () => {
  const author = makeBook({ id: "x", author: "Ann", title: "Other" });

  test("keeps one best-scored row per position and drops the novella", () => {
    expect(positions(reconcileSeriesCatalog(editions, [author], undefined))).toEqual(["1a@1", "2a@2", "3a@3", "4a@4"]);
  });

  test("a row whose title is a library book's title wins", () => {
    const books = [author, makeBook({ id: "y", title: "Livre Deux" })];
    expect(scoreSeriesCandidate(editions.books[3], books)).toBeGreaterThan(scoreSeriesCandidate(editions.books[2], books));
    expect(positions(reconcileSeriesCatalog(editions, books, undefined))).toContain("2b@2");
  });

  test.each([
    ["the inferred length keeps volume 5 out", undefined, ["1a@1", "2a@2", "3a@3", "4a@4"]],
    ["an expected count of 6 adds it", override({ expectedCount: 6 }), ["1a@1", "2a@2", "3a@3", "4a@4", "library:v5:position:5@5"]],
  ])("%s", (_name, rules, expected) => {
    const books = [makeBook({ id: "v5", seriesVolume: "5", title: "Fifth" })];
    expect(positions(reconcileSeriesCatalog(editions, books, rules))).toEqual(expected);
  });

  test("excluding the row of position 2 also blocks a library book at 2", () => {
    const rules = override({ excludedProviderIds: ["2a", "2b"] });
    const books = [makeBook({ id: "v2", seriesVolume: "2" })];
    expect(positions(reconcileSeriesCatalog(editions, books, rules))).toEqual(["1a@1", "3a@3", "4a@4"]);
  });

  test("a chosen checklist skips the clean-up but keeps the reader's volumes and the manual entries", () => {
    const rules = override({ includedProviderIds: ["1a", "1b", "n"], manualBooks: [row("manual:1", "9", "Extra")] });
    const books = [makeBook({ id: "v7", seriesVolume: "7" })];
    expect(positions(reconcileSeriesCatalog(editions, books, rules))).toEqual(["1a@1", "1b@1", "n@1.5", "library:v7:position:7@7", "manual:1@9"]);
  });

  test.each([
    [
      "with completion rules, the manual entries and the reader's volumes in order",
      override({ manualBooks: [row("manual:b", "3"), row("manual:a", "1")] }),
      ["manual:a@1", "library:v2:position:2@2", "manual:b@3"],
    ],
    ["a left-out volume stays out", override({ excludedProviderIds: ["library:v2:position:2"] }), []],
    ["without completion rules, nothing", undefined, []],
  ])("without a snapshot: %s", (_name, rules, expected) => {
    expect(positions(reconcileSeriesCatalog(undefined, [makeBook({ id: "v2", seriesVolume: "2" })], rules))).toEqual(expected);
  });
});

test.each([
  ["ISBN-10 against ISBN-13", row("e", "9", "Nope", { isbn: "0-306-40615-2" }), "isbn"],
  ["a range volume fills a position inside it", row("e", "2"), "range"],
  ["an unnumbered position by its text", row("e", "Prequel"), "text"],
  ["the title when nothing else matches", row("e", "", "The Title!"), "title"],
])("matching by %s", (_name, entry, expected) => {
  const books = [
    makeBook({ id: "title", title: "the title" }),
    makeBook({ id: "text", seriesVolume: "prequel" }),
    makeBook({ id: "range", seriesVolume: "1-3" }),
    makeBook({ id: "isbn", isbn: "978-0-306-40615-7" }),
  ];
  expect(findLibraryBookForEntry(entry, books)?.id).toBe(expected);
});

const inSeries = (id: string, series: string, fields: Partial<Book> = {}) => makeBook({ id, title: id, series, ...fields });

describe("buildSeriesProgress", () => {
  test("groups by the comparison key and reports reading and volume figures", () => {
    const [legend] = buildSeriesProgress([
      inSeries("a", "Légende", { seriesVolume: "1", status: "read", owned: true }),
      inSeries("b", "legende!", { seriesVolume: "4" }),
      inSeries("c", " LEGENDE ", { seriesVolume: "2", readDates: ["2024-01-01"] }),
      makeBook({ id: "none" }),
    ]);
    expect(legend).toMatchObject({ name: "Légende", total: 3, read: 2, owned: 1, knownVolumes: [1, 2, 4], missingVolumeGaps: [3], catalogBooks: [] });
    expect(legend.completionPercent).toBeCloseTo(200 / 3, 6);
    expect(legend.catalogTotal).toBeUndefined();
  });

  test("names in other scripts stay separate series", () => {
    const names = buildSeriesProgress([inSeries("a", "Дозор"), inSeries("b", "三体"), inSeries("c", "дозор")]).map((s) => [s.name, s.total]);
    expect(names).toEqual(
      expect.arrayContaining([
        ["Дозор", 2],
        ["三体", 1],
      ]),
    );
    expect(names).toHaveLength(2);
  });

  test("owned library books mark checklist entries, a volume 1 & 2 fills both", () => {
    const [saga] = buildSeriesProgress([
      inSeries("omnibus", "Saga", { seriesVolume: "1 & 2", owned: true, seriesMetadata: editions }),
      inSeries("third", "Saga", { seriesVolume: "3" }),
    ]);
    expect(saga.catalogTotal).toBe(4);
    expect(saga.rawCatalogCount).toBe(9);
    expect(saga.catalogBooks.map((entry) => [entry.position, entry.inLibrary, entry.owned])).toEqual([
      ["1", true, true],
      ["2", true, true],
      ["3", true, false],
      ["4", false, false],
    ]);
    expect(saga.collectionPercent).toBe(50);
    expect(saga.missingCatalogBooks.map((entry) => entry.position)).toEqual(["3", "4"]);
  });

  test("the newest override is in force and its expected count is the total", () => {
    const older = override({ expectedCount: 3, updatedAt: "2024-01-01T00:00:00.000Z" });
    const newer = override({ expectedCount: 8, updatedAt: "2024-05-01T00:00:00.000Z" });
    const books = [
      inSeries("a", "Saga", { seriesCompletionOverride: older, seriesMetadata: editions }),
      inSeries("b", "Saga", { seriesCompletionOverride: newer }),
    ];
    expect(latestSeriesOverride(books)).toBe(newer);
    expect(buildSeriesProgress(books)[0]).toMatchObject({ catalogTotal: 8, completionOverride: newer, collectionPercent: 0 });
  });

  test("an override on one of its books, without a snapshot or volumes, still measures the series", () => {
    const rules = override({ expectedCount: 2, manualBooks: [row("manual:1", "1", "First")] });
    const [saga] = buildSeriesProgress([inSeries("a", "Saga"), inSeries("b", "Saga", { seriesCompletionOverride: rules })]);
    expect(saga).toMatchObject({ catalogTotal: 2, completionOverride: rules, collectionPercent: 0 });
    expect(positions(saga.catalogBooks)).toEqual(["manual:1@1"]);
  });

  test("series are ordered by expected size, then by name", () => {
    const list = buildSeriesProgress([inSeries("a", "Beta"), inSeries("b", "Alpha"), inSeries("c", "Gamma"), inSeries("d", "Gamma")]);
    expect(list.map((s) => s.name)).toEqual(["Gamma", "Alpha", "Beta"]);
  });
});

test("saving completion rules writes the override onto every book of the series, and removing clears it", async () => {
  let books: Book[] = [inSeries("a", "Légende"), inSeries("b", "legende"), inSeries("c", "Other"), makeBook({ id: "d" })];
  const writes: string[][] = [];
  const writer = {
    bulkPutBooks: async (changed: Book[]) => {
      writes.push(changed.map((book) => book.id));
      books = books.map((book) => changed.find((next) => next.id === book.id) ?? book);
    },
  };
  const clock = () => new Date("2024-06-01T10:00:00.000Z");
  let syncs = 0;
  const context = { books: () => books, writer, clock, startSync: () => void (syncs += 1) };
  await handleSaveSeriesCompletion("Légende", override({ expectedCount: 5, updatedAt: "" }), context);
  expect(writes).toEqual([["a", "b"]]);
  expect(books[0]).toMatchObject({
    updatedAt: "2024-06-01T10:00:00.000Z",
    seriesCompletionOverride: { expectedCount: 5, updatedAt: "2024-06-01T10:00:00.000Z" },
  });
  await handleSaveSeriesCompletion("legende", undefined, context);
  expect(books.slice(0, 2).every((book) => !("seriesCompletionOverride" in book))).toBe(true);
  await handleSaveSeriesCompletion("Nothing here", undefined, context);
  expect(writes).toHaveLength(2);
  expect(syncs).toBe(2);
});
