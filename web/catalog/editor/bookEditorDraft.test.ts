import { describe, expect, test } from "vitest";
import {
  addAuthorRow,
  draftFromBook,
  draftProblem,
  editField,
  editSession,
  fillCatalogField,
  initialLookupQuery,
  removeAuthorRow,
  setAuthorRow,
  setCatalogReferences,
  type BookDraft,
  type DraftTextField,
} from "./bookEditorDraft";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

const now = "2025-06-01T10:00:00.000Z";
const allSources = Object.fromEntries(
  [
    "title",
    "author",
    "additionalAuthors",
    "series",
    "seriesVolume",
    "isbn",
    "publicationYear",
    "pages",
    "publisher",
    "language",
    "format",
    "genre",
    "description",
    "coverUrl",
  ].map((key) => [key, "openlibrary"]),
);
const sourcedDraft = (fields: Partial<BookDraft> = {}) =>
  deepFreeze({
    ...draftFromBook(makeBook({ metadataSources: allSources, additionalAuthors: ["Ann"] }), { newId: () => "n" }),
    ...fields,
  });
const removedSources = (draft: BookDraft) => Object.keys(allSources).filter((key) => !(key in draft.metadataSources));

describe("hand edits clear the field's catalogue source", () => {
  test.each<[DraftTextField, string[]]>([
    ["title", ["title"]],
    ["author", ["author"]],
    ["series", ["series"]],
    ["seriesVolume", ["seriesVolume"]],
    ["isbn", ["isbn"]],
    ["publicationYear", ["publicationYear"]],
    ["pages", ["pages"]],
    ["publisher", ["publisher"]],
    ["language", ["language"]],
    ["format", ["format"]],
    ["genre", ["genre"]],
    ["description", ["description"]],
    ["tags", []],
    ["status", []],
    ["rating", []],
    ["review", []],
  ])("editing %s removes %j", (field, removed) => {
    expect(removedSources(editField(sourcedDraft(), field, "x"))).toEqual(removed);
  });

  test.each([
    ["typing a co-author", (draft: BookDraft) => setAuthorRow(draft, 0, "Bo")],
    ["adding a row", addAuthorRow],
    ["removing a row", (draft: BookDraft) => removeAuthorRow(draft, 0)],
  ])("%s removes additionalAuthors", (_name, edit) => {
    expect(removedSources(edit(sourcedDraft()))).toEqual(["additionalAuthors"]);
  });

  test("a catalogue fill leaves the sources alone", () => {
    const draft = fillCatalogField(sourcedDraft(), "pages", 0);
    expect(draft.pages).toBe("0");
    expect(removedSources(draft)).toEqual([]);
  });

  test("editing the volume drops the series snapshot and keeps the override", () => {
    const snapshot = { provider: "p", id: "1", name: "S", books: [] };
    const override = { includedProviderIds: [], excludedProviderIds: [], updatedAt: now };
    const draft = editField(sourcedDraft({ seriesMetadata: snapshot, seriesCompletionOverride: override }), "seriesVolume", "2");
    expect(draft.seriesMetadata).toBeUndefined();
    expect(draft.seriesCompletionOverride).toBe(override);
  });
});

test("catalogue references replace the previous ones even when the record lacks them", () => {
  const draft = setCatalogReferences(sourcedDraft({ metadataSource: "hardcover", metadataWorkId: "w" }), { metadataSource: "openlibrary" });
  expect(draft).toMatchObject({ metadataSource: "openlibrary", metadataWorkId: undefined, metadataSourceRefs: [] });
});

describe("session edits", () => {
  const withSession = (pages: string) =>
    sourcedDraft({ pages, status: "currently_reading", readingSessions: [{ id: "s", startedAt: "2025-01-01", createdAt: "x", updatedAt: "x" }] });

  test.each([
    ["a finish date with pages filled", "320", "finishedAt", "2025-02-02", { startedAt: "2025-01-01", finishedAt: "2025-02-02", progressPages: 320 }, "read"],
    ["a finish date without pages", "", "finishedAt", "2025-02-02", { startedAt: "2025-01-01", finishedAt: "2025-02-02" }, "read"],
    ["an emptied start date", "320", "startedAt", "", {}, "currently_reading"],
    ["a current page", "320", "progressPages", "12", { startedAt: "2025-01-01", progressPages: 12 }, "currently_reading"],
  ] as const)("%s", (_name, pages, field, value, expected, status) => {
    const draft = editSession(withSession(pages), 0, field, value, now);
    expect(draft.readingSessions[0]).toEqual({ id: "s", createdAt: "x", updatedAt: now, ...expected });
    expect(draft.status).toBe(status);
  });
});

describe("form constraints", () => {
  const base = sourcedDraft();
  test.each([
    ["a whole year", { publicationYear: "1965" }, undefined],
    ["a year beyond 9999", { publicationYear: "10000" }, "publicationYear"],
    ["a fractional page count", { pages: "12.5" }, "pages"],
    ["a negative page count", { pages: "-1" }, "pages"],
    ["a current page within pages", { pages: "100", readingSessions: [{ id: "s", progressPages: 100, createdAt: "x", updatedAt: "x" }] }, undefined],
    [
      "a current page beyond pages",
      { pages: "99", readingSessions: [{ id: "s", progressPages: 100, createdAt: "x", updatedAt: "x" }] },
      "session-0-progressPages",
    ],
    ["a negative current page", { readingSessions: [{ id: "s", progressPages: -3, createdAt: "x", updatedAt: "x" }] }, "session-0-progressPages"],
    ["a blank title", { title: " " }, "title"],
    ["a page count with blanks around it", { pages: " 320 " }, undefined],
    ["pages with a stray letter", { pages: "2e" }, "pages"],
    ["pages with their unit", { pages: "320 pages" }, "pages"],
    ["pages as a lone dash", { pages: "-" }, "pages"],
    ["pages in exponent notation", { pages: "1e3" }, "pages"],
    ["pages in hexadecimal", { pages: "0x10" }, "pages"],
    ["a year range", { publicationYear: "19-69" }, "publicationYear"],
  ])("%s", (_name, fields, field) => {
    expect(draftProblem({ ...base, ...fields })?.field).toBe(field);
  });
});

test.each([
  ["a new book", undefined, "978", "978"],
  ["a stored book with an ISBN", makeBook({ isbn: "0441013597" }), undefined, "0441013597"],
  ["a stored book without one", makeBook({ title: "Dune", author: "Frank Herbert" }), undefined, "Dune Frank Herbert"],
])("the lookup starts with the query of %s", (_name, book, isbn, query) => {
  expect(initialLookupQuery(book, isbn)).toBe(query);
});
