import { describe, expect, test } from "vitest";
import { draftFromBook, editField, type BookDraft } from "../editor/bookEditorDraft";
import { saveBookForm } from "../editor/saveBookForm";
import type { CatalogCandidate, SeriesMembership } from "./catalogCandidate";
import {
  applyCandidate,
  applyCandidateSeries,
  collectSeriesMemberships,
  fillBlankFields,
  matchSeriesMembership,
  primarySeriesMembership,
  repairMessage,
  seriesSnapshotFor,
} from "./catalogFill";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";
import type { SeriesMetadata } from "../../data/records/records";

const candidate = (fields: Partial<CatalogCandidate> = {}): CatalogCandidate => ({
  source: "openlibrary",
  title: "",
  author: "",
  additionalAuthors: [],
  subjects: [],
  ...fields,
});

const draft = (fields: Partial<BookDraft> = {}): BookDraft => ({
  ...draftFromBook(undefined, { newId: () => "new-1" }),
  ...fields,
});

const snapshot = (name: string, books = 1): SeriesMetadata => ({
  provider: "hardcover",
  id: `s-${name}`,
  name,
  books: Array.from({ length: books }, (_, index) => ({ providerId: `b${index}`, title: `Book ${index}`, position: String(index + 1) })),
});

const full = candidate({
  source: "aggregate",
  workId: "W1",
  editionId: "E1",
  matchType: "exact_isbn",
  sourceRefs: [{ provider: "openlibrary", workId: "W1" }],
  title: "The Left Hand of Darkness",
  author: "Ursula K. Le Guin",
  additionalAuthors: ["Harold Bloom"],
  isbn: "9780441478125",
  pages: 304,
  publicationYear: 1969,
  publisher: "Ace",
  language: "en",
  format: "Paperback",
  description: "<p>Gethen.</p>",
  coverUrl: "https://covers.example.test/a.jpg",
  coverUrls: ["https://covers.example.test/b.jpg", "https://covers.example.test/a.jpg"],
  subjects: ["", "Science fiction"],
  fieldSources: { publisher: "openlibrary", title: "googlebooks", review: "nobody" },
});

describe("fillBlankFields", () => {
  test("a blank draft takes every value, in the fixed order, with covers and sources", () => {
    const { draft: next, filled } = fillBlankFields(deepFreeze(draft()), full);
    expect(filled).toEqual([
      "title",
      "author",
      "additionalAuthors",
      "isbn",
      "pages",
      "publicationYear",
      "publisher",
      "language",
      "format",
      "description",
      "coverUrl",
      "genre",
    ]);
    expect(next).toMatchObject({
      title: "The Left Hand of Darkness",
      pages: "304",
      publicationYear: "1969",
      genre: "Science fiction",
      coverUrl: "https://covers.example.test/a.jpg",
      coverSourceUrl: "https://covers.example.test/a.jpg",
      coverArchivePending: true,
      coverChoices: ["https://covers.example.test/b.jpg", "https://covers.example.test/a.jpg"],
      metadataSources: { publisher: "openlibrary", title: "googlebooks" },
    });
  });

  test.each<[string, Partial<BookDraft>, Partial<CatalogCandidate>, string[]]>([
    ["a filled title stays; only the publisher is filled", { title: "T", author: "A" }, { title: "X", author: "Y", publisher: "Ace" }, ["publisher"]],
    ["a page count of 0 counts as filled", {}, { pages: 0 }, ["pages"]],
    ["white space in the editor is blank", { publisher: "  " }, { publisher: "Ace" }, ["publisher"]],
    ["white space from the catalogue fills nothing", {}, { publisher: "   " }, []],
    ["a filled author row keeps the list", { additionalAuthors: ["", "Me"] }, { additionalAuthors: ["Other"] }, []],
    ["empty author rows are blank", { additionalAuthors: [" "] }, { additionalAuthors: ["Other"] }, ["additionalAuthors"]],
    ["an archived cover keeps the cover", { coverAssetId: "asset" }, { coverUrl: "https://c/x.jpg" }, []],
    ["a cached copy keeps the cover", { cachedCoverDataUrl: "data:image/jpeg;base64,AA" }, { coverUrl: "https://c/x.jpg" }, []],
    ["a filled genre stays", { genre: "Poetry" }, { subjects: ["Fantasy"] }, []],
  ])("%s", (_rule, fields, record, expected) => {
    expect(fillBlankFields(draft(fields), candidate(record)).filled).toEqual(expected);
  });

  test("the reader's values, status and reading history are never touched", () => {
    const start = draft({ title: "Mine", status: "read", rating: "5", notes: "n", review: "r", condition: "Good", tags: "x" });
    const { draft: next } = fillBlankFields(start, full);
    expect(next).toMatchObject({ title: "Mine", status: "read", rating: "5", notes: "n", review: "r", condition: "Good", tags: "x" });
    expect(next.readingSessions).toBe(start.readingSessions);
  });

  test("a record without covers leaves the cover choices as they were", () => {
    const start = draft({ coverChoices: ["https://c/old.jpg"] });
    expect(fillBlankFields(start, candidate({ title: "T" })).draft.coverChoices).toEqual(["https://c/old.jpg"]);
  });
});

describe("applyCandidate", () => {
  test("a second record fills only what the first left blank but replaces the five references", () => {
    const first = applyCandidate(
      draft(),
      candidate({ title: "Dune", author: "Frank Herbert", workId: "W1", sourceRefs: [{ provider: "openlibrary", workId: "W1" }] }),
    );
    const second = applyCandidate(first.draft, candidate({ source: "googlebooks", title: "Other", publisher: "Chilton" }));
    expect(second.filled).toEqual(["publisher"]);
    expect(second.draft).toMatchObject({ title: "Dune", publisher: "Chilton", metadataSource: "googlebooks", metadataSourceRefs: [] });
    expect(second.draft.metadataWorkId).toBeUndefined();
  });
});

describe("series memberships", () => {
  test("the candidate's own series comes first, with the snapshot's id and provider", () => {
    const memberships = collectSeriesMemberships(
      candidate({
        series: "Hainish Cycle",
        seriesVolume: "4",
        seriesMetadata: snapshot("Hainish Cycle"),
        seriesMemberships: [{ name: "hainish cycle", volume: "4" }, { name: " -- " }, { name: "Ekumen" }],
      }),
    );
    expect(memberships.map((entry) => [entry.name, entry.volume, entry.provider, entry.seriesId])).toEqual([
      ["Hainish Cycle", "4", "hardcover", "s-Hainish Cycle"],
      ["Ekumen", undefined, undefined, undefined],
    ]);
  });

  test.each([
    ["aggregate", undefined],
    ["openlibrary", "openlibrary"],
  ])("a %s candidate with a series and no snapshot gives provider %s", (source, provider) => {
    expect(collectSeriesMemberships(candidate({ source, series: "Dune" }))[0].provider).toBe(provider);
  });

  test("series names of other scripts are kept apart, not dropped", () => {
    const memberships = collectSeriesMemberships(candidate({ seriesMemberships: [{ name: "Война и мир" }, { name: "Анна" }] }));
    expect(memberships).toHaveLength(2);
  });

  const withMemberships = (seriesMemberships: SeriesMembership[]) => candidate({ seriesMemberships });
  test.each<[string, SeriesMembership[], string, string | undefined]>([
    ["containment, both at least 5 characters", [{ name: "The Expanse", volume: "1" }], "Expanse", "The Expanse|1"],
    ["a 4-character name never matches by containment", [{ name: "Dune Chronicles" }], "Dune", undefined],
    ["contained in two and equal to neither", [{ name: "Earthsea Cycle" }, { name: "Earthsea Quartet" }], "Earthsea", undefined],
    ["exact, the one with a volume first", [{ name: "Culture" }, { name: "Culture", volume: "2" }], "culture", "Culture|2"],
    ["an empty name matches nothing", [{ name: "Culture" }], " ", undefined],
  ])("match: %s", (_rule, memberships, name, expected) => {
    const match = matchSeriesMembership(withMemberships(memberships), name);
    expect(match && `${match.name}|${match.volume ?? ""}`).toBe(expected);
  });

  test("the main series is the match for the own name, else the first collected", () => {
    expect(primarySeriesMembership(candidate({ seriesMetadata: snapshot("Culture"), seriesMemberships: [{ name: "Culture", volume: "3" }] }))?.volume).toBe(
      "3",
    );
    expect(primarySeriesMembership(candidate({ seriesMemberships: [{ name: "Ekumen" }] }))?.name).toBe("Ekumen");
    expect(primarySeriesMembership(candidate())).toBeUndefined();
  });

  test.each<[string, SeriesMembership, Partial<CatalogCandidate>, string | undefined]>([
    ["the membership's own snapshot when it lists books", { name: "A", metadata: snapshot("A") }, {}, "s-A"],
    [
      "the candidate's snapshot of the same name",
      { name: "The Culture", metadata: snapshot("The Culture", 0) },
      { seriesMetadata: snapshot("the culture") },
      "s-the culture",
    ],
    ["none when the names differ", { name: "A" }, { seriesMetadata: snapshot("B") }, undefined],
  ])("snapshot: %s", (_rule, membership, fields, id) => {
    expect(seriesSnapshotFor(membership, candidate(fields))?.id).toBe(id);
  });
});

describe("applyCandidateSeries", () => {
  const hainish = candidate({ series: "Hainish Cycle", seriesVolume: "3", seriesMetadata: snapshot("Hainish Cycle") });
  const old = snapshot("Old");
  const ekumen = candidate({ seriesMemberships: [{ name: "Ekumen" }] });

  test.each<[string, Partial<BookDraft>, CatalogCandidate, string[], Partial<BookDraft>]>([
    [
      "blank series and volume take both",
      {},
      hainish,
      ["series", "seriesVolume"],
      { series: "Hainish Cycle", seriesVolume: "3", seriesMetadata: hainish.seriesMetadata },
    ],
    [
      "blank series with volume 2 against volume 3 fills nothing",
      { seriesVolume: "2", seriesMetadata: old },
      hainish,
      [],
      { series: "", seriesVolume: "2", seriesMetadata: old },
    ],
    ["blank series with the same volume takes the name", { seriesVolume: " 3 " }, hainish, ["series"], { series: "Hainish Cycle", seriesVolume: " 3 " }],
    [
      "a matched series fills a blank volume and never renames",
      { series: "hainish cycle" },
      hainish,
      ["seriesVolume"],
      { series: "hainish cycle", seriesVolume: "3" },
    ],
    ["a matched series without a snapshot removes the old one", { series: "Ekumen", seriesMetadata: old }, ekumen, [], { seriesMetadata: undefined }],
    ["an unmatched series keeps its snapshot", { series: "Discworld", seriesMetadata: old }, hainish, [], { seriesMetadata: old }],
  ])("%s", (_rule, fields, subject, filled, expected) => {
    const result = applyCandidateSeries(draft(fields), subject);
    expect(result.filled).toEqual(filled);
    expect(result.draft).toMatchObject(expected);
  });

  test("a series cleared and filled again from the catalogue keeps the volume shown", () => {
    const stored = makeBook({ series: "Expanse", seriesVolume: "1", seriesMetadata: snapshot("Expanse") });
    const cleared = editField(draftFromBook(stored, { newId: () => "x" }), "series", "");
    const expanse = candidate({ series: "The Expanse", seriesVolume: "1", seriesMetadata: snapshot("The Expanse") });
    const filled = applyCandidateSeries(cleared, expanse).draft;
    const record = saveBookForm(filled, stored, "2025-01-01T00:00:00.000Z");
    expect(record).toMatchObject({ series: "The Expanse", seriesVolume: "1", seriesMetadata: expanse.seriesMetadata });
  });

  test("the completion override is never touched", () => {
    const override = { includedProviderIds: [], excludedProviderIds: [], updatedAt: "2024-01-01T00:00:00.000Z" };
    const start = { ...draftFromBook(makeBook({ seriesCompletionOverride: override }), { newId: () => "x" }), series: "" };
    expect(applyCandidateSeries(start, hainish).draft.seriesCompletionOverride).toEqual(override);
  });
});

describe("repairMessage", () => {
  test.each<[string, Parameters<typeof repairMessage>[0], string[], string]>([
    ["fields only", ["publisher"], [], "Filled publisher. Existing values were left untouched."],
    [
      "fields and covers",
      ["seriesVolume", "coverUrl"],
      ["x"],
      "Filled series position, cover. Existing values were left untouched. Cover choices were loaded too.",
    ],
    ["covers only", [], ["x"], "No blank catalog fields could be filled, but cover choices were loaded."],
    ["nothing", [], [], "No additional missing metadata was available from the matched catalog record."],
  ])("%s", (_case, filled, covers, message) => {
    expect(repairMessage(filled, covers)).toBe(message);
  });
});
