import { describe, expect, test } from "vitest";
import { draftFromBook, editField, type BookDraft } from "./bookEditorDraft";
import { cleanAdditionalAuthors, saveBookForm, splitTags } from "./saveBookForm";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";
import type { Book, ReadingSession } from "../../data/records/records";

const now = "2025-06-01T10:00:00.000Z";
const newId = () => "new-id";
const draftOf = (book?: Book, fields: Partial<BookDraft> = {}): BookDraft => ({
  ...draftFromBook(book, { newId }),
  ...fields,
});
const session = (fields: Partial<ReadingSession>): ReadingSession => ({
  id: "s",
  createdAt: "2020-01-01T00:00:00.000Z",
  updatedAt: "2020-01-01T00:00:00.000Z",
  ...fields,
});

describe("a new book", () => {
  test("saved with only a title and an author gets the defaults and one timestamp", () => {
    const record = saveBookForm(draftOf(undefined, { title: " Dune ", author: " Frank Herbert " }), undefined, now);
    expect(record).toEqual({
      id: "new-id",
      title: "Dune",
      author: "Frank Herbert",
      additionalAuthors: [],
      status: "not_started",
      owned: true,
      shelfIds: [],
      tags: [],
      metadataSourceRefs: [],
      metadataSources: {},
      readingSessions: [],
      readDates: [],
      dateAdded: now,
      createdAt: now,
      updatedAt: now,
    });
  });

  test("blank text controls are absent, numbers are numbers, choices absent when not set", () => {
    const record = saveBookForm(
      draftOf(undefined, {
        title: "T",
        author: "A",
        isbn: " 978-0-441-01359-3 ",
        publisher: "   ",
        review: "",
        pages: "412",
        publicationYear: "",
        rating: "4.5",
        format: "",
        condition: "Good",
      }),
      undefined,
      now,
    );
    expect(record.isbn).toBe("978-0-441-01359-3");
    expect(record.pages).toBe(412);
    expect(record.rating).toBe(4.5);
    expect(record.condition).toBe("Good");
    for (const key of ["publisher", "review", "publicationYear", "format", "series", "notes"]) {
      expect(Object.hasOwn(record, key)).toBe(false);
    }
  });
});

describe("an edit", () => {
  const stored = deepFreeze(
    makeBook({
      id: "b1",
      dateAdded: "2020-02-02T00:00:00.000Z",
      createdAt: "2020-02-01T00:00:00.000Z",
      loans: [{ id: "l1", borrower: "Kim", loanedAt: "2021-01-01", createdAt: now, updatedAt: now }],
      duplicateIgnoreIds: ["b9"],
      sourceIds: { goodreads: "42" },
      dateRead: "2019-05-05",
      readDates: ["2019-05-05"],
      somethingUnknown: "dropped",
      rating: 3.7,
      format: "Trade paperback",
      tags: ["signed, numbered", "gift"],
    }),
  );

  test("keeps identity and the untouched values, drops the legacy date and unknown keys", () => {
    const record = saveBookForm(draftOf(stored), stored, now);
    expect(record).toMatchObject({
      id: "b1",
      dateAdded: "2020-02-02T00:00:00.000Z",
      createdAt: "2020-02-01T00:00:00.000Z",
      loans: stored.loans,
      duplicateIgnoreIds: ["b9"],
      sourceIds: { goodreads: "42" },
      updatedAt: now,
      readDates: ["2019-05-05"],
    });
    expect(Object.hasOwn(record, "dateRead")).toBe(false);
    expect(Object.hasOwn(record, "somethingUnknown")).toBe(false);
  });

  test("values the controls do not list, and tags holding a comma, are written back unchanged", () => {
    const record = saveBookForm(draftOf(stored), stored, now);
    expect(record.rating).toBe(3.7);
    expect(record.format).toBe("Trade paperback");
    expect(record.tags).toEqual(["signed, numbered", "gift"]);
  });

  test("loans, ignored duplicates and source ids come from the record current at save", () => {
    const current = { ...stored, loans: [], duplicateIgnoreIds: ["b8"], sourceIds: { librarything: "7" } };
    const record = saveBookForm(draftOf(stored), current, now);
    expect(record).toMatchObject({ loans: [], duplicateIgnoreIds: ["b8"], sourceIds: { librarything: "7" } });
  });
});

describe("reading sessions", () => {
  test("are sorted by finish, else start, with an open session without dates last", () => {
    const sessions = [
      session({ id: "open" }),
      session({ id: "b", finishedAt: "2021-05-01" }),
      session({ id: "a", finishedAt: "2019-03-02" }),
      session({ id: "started", startedAt: "2020-01-01" }),
    ];
    const record = saveBookForm(draftOf(undefined, { title: "T", author: "A", readingSessions: sessions }), undefined, now);
    expect(record.readingSessions!.map((s) => s.id)).toEqual(["a", "started", "b", "open"]);
    expect(record.readDates).toEqual(["2019-03-02", "2021-05-01"]);
  });

  test("finished on the same day give one completion date", () => {
    const sessions = [session({ id: "1", finishedAt: "2022-01-01" }), session({ id: "2", finishedAt: "2022-01-01" })];
    const record = saveBookForm(draftOf(undefined, { title: "T", author: "A", readingSessions: sessions }), undefined, now);
    expect(record.readDates).toEqual(["2022-01-01"]);
    expect(record.readingSessions).toHaveLength(2);
  });

  test.each([
    [0, undefined],
    [undefined, undefined],
    [-3, 0],
    [12.6, 13],
    [250, 250],
  ])("a current page of %s is stored as %s", (page, stored) => {
    const record = saveBookForm(draftOf(undefined, { title: "T", author: "A", readingSessions: [session({ progressPages: page })] }), undefined, now);
    expect(record.readingSessions![0].progressPages).toBe(stored);
    expect(Object.hasOwn(record.readingSessions![0], "progressPages")).toBe(stored !== undefined);
  });

  test("blank dates and an empty note are absent; a note of blanks stays", () => {
    const record = saveBookForm(
      draftOf(undefined, {
        title: "T",
        author: "A",
        readingSessions: [session({ id: "1", startedAt: "", finishedAt: "", notes: "" }), session({ id: "2", notes: "  " })],
      }),
      undefined,
      now,
    );
    expect(record.readingSessions![0]).toEqual({ id: "1", createdAt: "2020-01-01T00:00:00.000Z", updatedAt: "2020-01-01T00:00:00.000Z" });
    expect(record.readingSessions![1].notes).toBe("  ");
  });
});

describe("additional authors", () => {
  const rows = ["  Ann Lee ", "Ann Lee", "", "ann lee"];
  test.each([
    ["Ann Lee", rows, []],
    ["Bo Park", rows, ["Ann Lee", "ann lee"]],
    ["Фёдор Достоевский", ["Лев Толстой", "Фёдор Достоевский", "Лев Толстой"], ["Лев Толстой"]],
    ["Lev Tolstoy", ["Лев Толстой"], ["Лев Толстой"]],
  ])("with primary author %s, %j give %j", (author, given, expected) => {
    expect(cleanAdditionalAuthors(given, author)).toEqual(expected);
  });
});

describe("tags", () => {
  test.each([
    ["signed,,first edition, signed", ["signed", "first edition", "signed"]],
    [" , ,", []],
    ["comfort read", ["comfort read"]],
  ])("%j splits into %j", (text, tags) => {
    expect(splitTags(text)).toEqual(tags);
  });

  test("an edited tags text is re-split at save", () => {
    const draft = editField(draftOf(makeBook({ tags: ["a, b"] })), "tags", "a, b");
    expect(saveBookForm(draft, undefined, now).tags).toEqual(["a", "b"]);
  });
});

describe("series at save", () => {
  const stored = makeBook({
    series: "The Expanse",
    seriesVolume: "3",
    seriesMetadata: { provider: "hardcover", id: "x", name: "The Expanse", books: [] },
    seriesCompletionOverride: { includedProviderIds: [], excludedProviderIds: [], updatedAt: now },
    metadataSources: { series: "hardcover", seriesVolume: "hardcover", title: "openlibrary" },
  });
  const saveWithSeries = (...texts: string[]) =>
    saveBookForm(
      texts.reduce((draft, text) => editField(draft, "series", text), draftOf(stored)),
      stored,
      now,
    );

  test.each([
    ["only case and punctuation changed", ["the expanse!"]],
    ["a letter erased and typed again", ["The Expans", "The Expanse"]],
  ])("%s keeps volume, snapshot and override", (_name, texts) => {
    const record = saveWithSeries(...texts);
    expect(record.seriesVolume).toBe("3");
    expect(record.seriesMetadata).toEqual(stored.seriesMetadata);
    expect(record.seriesCompletionOverride).toEqual(stored.seriesCompletionOverride);
    expect(record.metadataSources).toEqual({ seriesVolume: "hardcover", title: "openlibrary" });
  });

  test("a rename saves the volume shown and clears its source, the snapshot and the override", () => {
    const record = saveWithSeries("Expanse Novellas");
    expect(record.series).toBe("Expanse Novellas");
    expect(record.seriesVolume).toBe("3");
    for (const key of ["seriesMetadata", "seriesCompletionOverride"]) {
      expect(Object.hasOwn(record, key)).toBe(false);
    }
    expect(record.metadataSources).toEqual({ title: "openlibrary" });
  });

  test.each([
    ["kept as shown", "3", "3"],
    ["erased and typed again", "", "3"],
    ["typed anew", "3", "2"],
    ["emptied", "3", ""],
  ])("the volume %s across a rename is the volume saved", (_name, between, shown) => {
    const renamed = editField(draftOf(stored), "series", "Expanse");
    const draft = editField(editField(renamed, "seriesVolume", between), "seriesVolume", shown);
    const record = saveBookForm(draft, stored, now);
    expect(record.seriesVolume).toBe(shown || undefined);
    expect(Object.hasOwn(record, "seriesMetadata")).toBe(false);
  });

  test("renaming one non-Latin series to another is a rename", () => {
    const cyrillic = makeBook({ series: "Война и мир", seriesVolume: "1", seriesMetadata: { provider: "p", id: "w", name: "Война и мир", books: [] } });
    const record = saveBookForm(editField(draftOf(cyrillic), "series", "Анна Каренина"), cyrillic, now);
    expect(record.seriesVolume).toBe("1");
    expect(Object.hasOwn(record, "seriesMetadata")).toBe(false);
  });

  test("editing the volume clears the snapshot but keeps the override", () => {
    const record = saveBookForm(editField(draftOf(stored), "seriesVolume", "4"), stored, now);
    expect(record.seriesVolume).toBe("4");
    expect(Object.hasOwn(record, "seriesMetadata")).toBe(false);
    expect(record.seriesCompletionOverride).toEqual(stored.seriesCompletionOverride);
  });
});

test("a legacy book with only completion dates round-trips as real sessions without losing one", () => {
  const legacy = makeBook({ readDates: ["2021-02-02", "2020-01-01"], dateRead: "2019-09-09" });
  const record = saveBookForm(draftOf(legacy), legacy, now);
  expect(record.readingSessions).toEqual([
    { id: "legacy-0-2019-09-09", finishedAt: "2019-09-09", createdAt: "2019-09-09T12:00:00.000Z", updatedAt: "2019-09-09T12:00:00.000Z" },
    { id: "legacy-1-2020-01-01", finishedAt: "2020-01-01", createdAt: "2020-01-01T12:00:00.000Z", updatedAt: "2020-01-01T12:00:00.000Z" },
    { id: "legacy-2-2021-02-02", finishedAt: "2021-02-02", createdAt: "2021-02-02T12:00:00.000Z", updatedAt: "2021-02-02T12:00:00.000Z" },
  ]);
  expect(record.readDates).toEqual(["2019-09-09", "2020-01-01", "2021-02-02"]);
  expect(Object.hasOwn(record, "dateRead")).toBe(false);
});

test("a completion date that no stored session carries becomes a finished session", () => {
  const mixed = makeBook({
    readingSessions: [session({ id: "s1", finishedAt: "2022-03-03" })],
    readDates: ["2018-08-08", "2022-03-03"],
  });
  const record = saveBookForm(draftOf(mixed), mixed, now);
  expect(record.readingSessions!.map((s) => [s.id, s.finishedAt])).toEqual([
    ["legacy-0-2018-08-08", "2018-08-08"],
    ["s1", "2022-03-03"],
  ]);
  expect(record.readDates).toEqual(["2018-08-08", "2022-03-03"]);
});

test("the cover fields given by the cover steps replace the working copy's", () => {
  const draft = draftOf(undefined, { title: "T", author: "A", coverUrl: " https://c/x.jpg ", coverArchivePending: true });
  expect(saveBookForm(draft, undefined, now)).toMatchObject({
    coverUrl: "https://c/x.jpg",
    coverArchivePending: true,
  });
  const record = saveBookForm(draft, undefined, now, { coverAssetId: "a", coverAssetToken: "t", cachedCoverDataUrl: "data:x" });
  expect(record).toMatchObject({ coverAssetId: "a", coverAssetToken: "t", cachedCoverDataUrl: "data:x" });
  expect(Object.hasOwn(record, "coverUrl")).toBe(false);
  expect(Object.hasOwn(record, "coverArchivePending")).toBe(false);
});
