// The table of book fields names every known Book field once, with exactly one rule in each aspect.
import { describe, expect, test } from "vitest";
import type { Book } from "./records";
import { bookFields, bookFieldsWhere, type BookFieldRule, type BookKey } from "./bookFields";
import { saveBookForm } from "../../catalog/editor/saveBookForm";
import { draftFromBook } from "../../catalog/editor/bookEditorDraft";

const at = "2024-01-01T00:00:00.000Z";
const seriesBook = { providerId: "p1", title: "One", position: "1" };

/** A book with every known field set: the compiler refuses it when `Book` gains or loses one. */
const everyField: { [K in BookKey]-?: Book[K] } = {
  id: "b",
  title: "Title",
  author: "Author",
  additionalAuthors: ["Other"],
  isbn: "9780000000002",
  series: "Saga",
  seriesVolume: "1",
  pages: 300,
  publicationYear: 2001,
  publisher: "House",
  language: "en",
  format: "Paperback",
  condition: "Good",
  status: "read",
  owned: true,
  shelfIds: ["s"],
  rating: 4,
  genre: "Fiction",
  tags: ["t"],
  description: "About",
  review: "Good",
  notes: "Notes",
  coverUrl: "https://example.com/c.jpg",
  coverAssetId: "asset",
  coverAssetToken: "token",
  coverSourceUrl: "https://example.com/c.jpg",
  coverArchivePending: true,
  cachedCoverDataUrl: "data:image/jpeg;base64,AA",
  metadataSource: "openlibrary",
  metadataWorkId: "w",
  metadataEditionId: "e",
  metadataMatchType: "exact_isbn",
  metadataSourceRefs: [{ provider: "openlibrary", workId: "w" }],
  metadataSources: { title: "openlibrary" },
  seriesMetadata: { provider: "hardcover", id: "s1", name: "Saga", books: [seriesBook] },
  seriesCompletionOverride: { includedProviderIds: [], excludedProviderIds: [], manualBooks: [seriesBook], updatedAt: at },
  loans: [{ id: "l", borrower: "Sam", loanedAt: "2024-01-02", createdAt: at, updatedAt: at }],
  duplicateIgnoreIds: ["c"],
  sourceIds: { goodreads: "1" },
  dateAdded: at,
  readingSessions: [{ id: "r", finishedAt: "2024-01-03", createdAt: at, updatedAt: at }],
  readDates: ["2024-01-03"],
  dateRead: "2023-01-01",
  createdAt: at,
  updatedAt: at,
};

const aspects: { [A in keyof BookFieldRule]: readonly BookFieldRule[A][] } = {
  kind: [
    "id",
    "text",
    "status",
    "number",
    "boolean",
    "onlyTrue",
    "textList",
    "optionalTextList",
    "textMap",
    "deviceOnly",
    "sessions",
    "loans",
    "sourceRefs",
    "seriesMetadata",
    "seriesOverride",
    "seriesBooks",
  ],
  importMerge: ["libraryFirst", "unitedList", "ownStep", "libraryElseImport"],
  duplicateMerge: ["keeper", "firstSet", "cover", "unitedList", "ownStep"],
  editor: ["form", "carried", "dropped"],
};

describe("the table of book fields", () => {
  test("names every known Book field, and no other", () => {
    expect(Object.keys(bookFields).sort()).toEqual(Object.keys(everyField).sort());
  });

  test.each(Object.entries(aspects))("every field has exactly one %s rule", (aspect, values) => {
    const named = (values as string[]).flatMap((value) => bookFieldsWhere(aspect as keyof BookFieldRule, value as never));
    expect(named.sort()).toEqual(Object.keys(everyField).sort());
  });

  test("the editor's save writes exactly the fields it builds or carries", () => {
    const saved = saveBookForm(draftFromBook(everyField, { newId: () => "new" }), everyField, "2024-06-01T00:00:00.000Z");
    const kept = [...bookFieldsWhere("editor", "form"), ...bookFieldsWhere("editor", "carried")];
    expect(Object.keys(saved).sort()).toEqual(kept.sort());
  });
});
