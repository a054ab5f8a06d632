import type { Book, Loan, ReadingSession } from "../../data/records/records";
import { deepFreeze } from "../../test/deepFreeze";
import { makeBook } from "../../test/fixtures";
import { mergeImportedBook, mergeLoans, mergeReadingSessions, mergeSourceRefs } from "./importMerge";

const now = "2026-05-01T10:00:00.000Z";
const clock = () => new Date(now);

/** Merges frozen copies, so any change to an input fails the test. */
function merge(existing: Partial<Book>, incoming: Partial<Book>): Book {
  const library = deepFreeze(makeBook({ id: "library", ...existing }));
  const imported = deepFreeze(makeBook({ id: "imported", ...incoming }));
  return mergeImportedBook(library, imported, clock);
}

const loan = (id: string | undefined, loanedAt: string, updatedAt: string, borrower = "Sam"): Loan =>
  ({ id, borrower, loanedAt, createdAt: updatedAt, updatedAt }) as Loan;
const session = (fields: Partial<ReadingSession>): ReadingSession =>
  ({ createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-01-01T00:00:00.000Z", ...fields }) as ReadingSession;

test.each<[string, Partial<Book>, Partial<Book>, Partial<Book>]>([
  ["a read book stays read", { status: "read" }, { status: "want_to_read" }, { status: "read" }],
  ["a not-started book takes the import's status", { status: "not_started" }, { status: "read" }, { status: "read" }],
  ["not started on both sides stays", { status: "not_started" }, { status: "not_started" }, { status: "not_started" }],
  ["the library's rating stays", { rating: 4 }, { rating: 5 }, { rating: 4 }],
  ["a missing rating is filled", {}, { rating: 5 }, { rating: 5 }],
  ["a library 0 stays", { pages: 0 }, { pages: 300 }, { pages: 0 }],
  ["an empty text is filled", { series: "" }, { series: "Tide Cycle" }, { series: "Tide Cycle" }],
  ["a null text is filled", { publisher: null as unknown as string }, { publisher: "Corgi" }, { publisher: "Corgi" }],
  ["a library text stays", { publisher: "Harbor House" }, { publisher: "Corgi" }, { publisher: "Harbor House" }],
  ["ownership from either side counts", { owned: false }, { owned: true }, { owned: true }],
  ["no ownership on either side is not owned", {}, {}, { owned: false }],
  ["lists are united in first-seen order", { tags: ["a", "b"] }, { tags: ["b", "c"] }, { tags: ["a", "b", "c"] }],
  ["a missing list counts as empty", { additionalAuthors: undefined }, { additionalAuthors: ["Ann"] }, { additionalAuthors: ["Ann"] }],
  ["read dates are united and sorted", { readDates: ["2022-05-01"] }, { readDates: ["2021-03-07", "2022-05-01"] }, { readDates: ["2021-03-07", "2022-05-01"] }],
  [
    "the library's source id wins",
    { sourceIds: { goodreads: "1" } },
    { sourceIds: { goodreads: "2", librarything: "9" } },
    { sourceIds: { goodreads: "1", librarything: "9" } },
  ],
  [
    "the library's metadata source wins",
    { metadataSources: { title: "manual" } },
    { metadataSources: { title: "goodreads", pages: "goodreads" } },
    { metadataSources: { title: "manual", pages: "goodreads" } },
  ],
  [
    "an earlier imported dateAdded wins",
    { dateAdded: "2024-02-01T00:00:00.000Z" },
    { dateAdded: "2020-01-15T00:00:00.000Z" },
    { dateAdded: "2020-01-15T00:00:00.000Z" },
  ],
  [
    "an earlier library dateAdded stays",
    { dateAdded: "2019-01-01T00:00:00.000Z" },
    { dateAdded: "2020-01-15T00:00:00.000Z" },
    { dateAdded: "2019-01-01T00:00:00.000Z" },
  ],
  ["a missing library dateAdded sorts last", { dateAdded: undefined }, { dateAdded: "2020-01-15T00:00:00.000Z" }, { dateAdded: "2020-01-15T00:00:00.000Z" }],
  ["a missing imported dateAdded sorts last", { dateAdded: "2024-02-01T00:00:00.000Z" }, { dateAdded: "" }, { dateAdded: "2024-02-01T00:00:00.000Z" }],
  ["the library's createdAt stays", { createdAt: "2020-01-01T00:00:00.000Z" }, { createdAt: now }, { createdAt: "2020-01-01T00:00:00.000Z" }],
  [
    "a newer import's updatedAt is taken",
    { updatedAt: "2024-01-01T00:00:00.000Z" },
    { updatedAt: "2025-01-01T00:00:00.000Z" },
    { updatedAt: "2025-01-01T00:00:00.000Z" },
  ],
  ["an older import stamps the current time", { updatedAt: "2025-01-01T00:00:00.000Z" }, { updatedAt: "2024-01-01T00:00:00.000Z" }, { updatedAt: now }],
  [
    "a pending cover archive is dropped once the library has an asset",
    { coverAssetId: "asset-1" },
    { coverArchivePending: true },
    { coverArchivePending: undefined },
  ],
  ["a pending cover archive is taken from the import", {}, { coverArchivePending: true }, { coverArchivePending: true }],
  ["the device-only cover copy never comes from the import", {}, { cachedCoverDataUrl: "data:image/png;base64,AA" }, { cachedCoverDataUrl: undefined }],
  ["an unknown member of the library stays", { shelfColour: "red" }, { shelfColour: "blue", wishlist: true }, { shelfColour: "red", wishlist: true }],
])("%s", (_rule, existing, incoming, expected) => {
  const merged = merge(existing, incoming);
  for (const [field, value] of Object.entries(expected)) {
    if (value === undefined) expect(merged).not.toHaveProperty(field);
    else expect(merged[field]).toEqual(value);
  }
  expect(merged.id).toBe("library");
});

test("members keep their places: the import's first, then the library's others; valueless ones go, new ones come last", () => {
  const existing = {
    ...{ id: "library", title: "Mort", series: undefined, author: "Terry Pratchett", pages: undefined, shelfColour: "red" },
    ...{
      cachedCoverDataUrl: undefined,
      tags: ["a"],
      loans: undefined,
      status: "read",
      createdAt: "2020-01-01T00:00:00.000Z",
      updatedAt: "2025-01-01T00:00:00.000Z",
    },
  } as unknown as Book;
  const incoming = {
    ...{ id: "imported", title: "Mort", author: "Terry Pratchett", rating: undefined, isbn: "9780552131063", notes: undefined, pages: 272 },
    ...{ readDates: ["2021-03-07"], dateAdded: "2020-01-15T00:00:00.000Z", createdAt: now, updatedAt: now },
  } as unknown as Book;
  const merged = mergeImportedBook(deepFreeze(existing), deepFreeze(incoming), clock);
  expect(Object.keys(merged)).toEqual([
    ...["id", "title", "author", "isbn", "pages", "readDates", "dateAdded", "createdAt", "updatedAt", "shelfColour", "tags", "status"],
    ...["owned", "additionalAuthors", "shelfIds", "duplicateIgnoreIds", "readingSessions"],
  ]);
});

test("source references: one per provider, work and edition; the import's element for a shared key", () => {
  const refs = mergeSourceRefs(
    [
      { provider: "openlibrary", workId: "W1", label: "library" },
      { provider: "openlibrary", workId: "W1", editionId: "E1" },
    ],
    [
      { provider: "googlebooks", workId: "G1" },
      { provider: "openlibrary", workId: "W1", label: "import" },
    ],
  );
  expect(refs).toEqual([
    { provider: "openlibrary", workId: "W1", label: "import" },
    { provider: "openlibrary", workId: "W1", editionId: "E1" },
    { provider: "googlebooks", workId: "G1" },
  ]);
});

describe("loans", () => {
  test("for a loan in both, the library's version stays unless the import's is strictly newer", () => {
    const same = "2024-03-01T00:00:00.000Z";
    expect(mergeLoans([loan("L1", "2024-02-01", same, "Library")], [loan("L1", "2024-02-01", same, "Import")])?.[0].borrower).toBe("Library");
    expect(mergeLoans([loan("L1", "2024-02-01", same, "Library")], [loan("L1", "2024-02-01", "2024-04-01T00:00:00.000Z", "Import")])?.[0].borrower).toBe(
      "Import",
    );
  });

  test("loans without an id all pass through; the result is in lending order", () => {
    const merged = mergeLoans(
      [loan(undefined, "2024-05-01", now, "Ann"), loan("L1", "2024-01-01", now)],
      [loan(undefined, "2024-03-01", now, "Bo"), loan("L2", "2024-04-01", now)],
    );
    expect(merged?.map((entry) => [entry.id, entry.loanedAt])).toEqual([
      ["L1", "2024-01-01"],
      [undefined, "2024-03-01"],
      ["L2", "2024-04-01"],
      [undefined, "2024-05-01"],
    ]);
  });

  test("no loans on either side leaves the member absent", () => {
    expect(mergeLoans(undefined, [])).toBeUndefined();
    expect(merge({}, {})).not.toHaveProperty("loans");
  });
});

describe("reading sessions", () => {
  test("a completion date and a recorded session on the same day are both kept", () => {
    const merged = merge({ readDates: ["2021-03-07"] }, { readingSessions: [session({ id: "s-1", startedAt: "2021-02-20", finishedAt: "2021-03-07" })] });
    expect(merged.readingSessions?.map((entry) => entry.id)).toEqual(["s-1", "legacy-0-2021-03-07"]);
    expect(merged.readDates).toEqual(["2021-03-07"]);
  });

  test("derived sessions of the same date are one reading", () => {
    const sessions = mergeReadingSessions(makeBook({ readDates: ["2021-03-07"] }), makeBook({ readDates: ["2021-03-07", "2019-01-01"] }));
    expect(sessions.map((entry) => entry.finishedAt)).toEqual(["2019-01-01", "2021-03-07"]);
  });

  test("for a session in both, the import's version stays unless the library's is strictly newer", () => {
    const library = (updatedAt: string) => makeBook({ readingSessions: [session({ id: "s-1", finishedAt: "2021-03-07", notes: "library", updatedAt })] });
    const imported = makeBook({ readingSessions: [session({ id: "s-1", finishedAt: "2021-03-07", notes: "import", updatedAt: "2024-06-01T00:00:00.000Z" })] });
    expect(mergeReadingSessions(library("2024-06-01T00:00:00.000Z"), imported)[0].notes).toBe("import");
    expect(mergeReadingSessions(library("2024-07-01T00:00:00.000Z"), imported)[0].notes).toBe("library");
  });

  test("sessions without an id all pass through, unfinished and undated ones last", () => {
    const sessions = mergeReadingSessions(
      makeBook({ readingSessions: [session({ notes: "a" }), session({ startedAt: "2024-01-01" })] }),
      makeBook({ readingSessions: [session({ notes: "b" }), session({ id: "s-2", finishedAt: "2023-05-05" })] }),
    );
    expect(sessions.map((entry) => entry.notes ?? entry.finishedAt ?? entry.startedAt)).toEqual(["2023-05-05", "2024-01-01", "b", "a"]);
  });

  test("a book without sessions or dates on either side gets an empty list", () => {
    expect(merge({}, {}).readingSessions).toEqual([]);
  });
});
