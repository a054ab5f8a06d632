// One table of records from outside, run through every door: a sync pull, an own-format file (as a new
// record and merged into a library record), and a recovery backup. Each must read the record the same way.
import { describe, expect, test } from "vitest";
import type { Book, Goal, Shelf } from "../data/records/records";
import { checkPulledBook, checkPulledGoal, checkPulledShelf } from "../data/server/syncRecords";
import { buildOwnFormatPlan } from "./import/ownFormatImport";
import { restorableRecords, type RecoveryBackup } from "./backup/recoveryBackup";
import { makeBook } from "../test/fixtures";

const time = "2024-05-01T12:00:00.000Z";
const sources = { clock: () => new Date(time), newId: () => "new-id" };
const stamps = { createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-01-01T00:00:00.000Z" };
const noLibrary = { books: [], shelves: [], goals: [] };
const backup = (fields: Partial<RecoveryBackup>): RecoveryBackup => ({
  format: "leafmark-backup",
  backupVersion: 1,
  books: [],
  shelves: [],
  goals: [],
  ...fields,
});

/** A record as JSON brings it, so hostile keys stay own data. */
const fromJson = (fields: Record<string, unknown>) => JSON.parse(JSON.stringify(fields)) as Record<string, unknown>;

const sync = <T>(checked: { record: T } | { warning: string }): T => {
  if (!("record" in checked)) throw new Error(checked.warning);
  return checked.record;
};

const bookDoors: [string, (raw: Record<string, unknown>) => Book][] = [
  ["sync", (raw) => sync(checkPulledBook({ id: "b", entityType: "book", deleted: false, record: raw }))],
  ["own-format file", (raw) => buildOwnFormatPlan({ books: [raw] }, noLibrary, sources).bookChanges[0].after],
  [
    "own-format merge",
    (raw) => buildOwnFormatPlan({ books: [raw] }, { ...noLibrary, books: [makeBook({ id: "b", title: "Library" })] }, sources).bookChanges[0].after,
  ],
  ["restore", (raw) => restorableRecords(backup({ books: [raw as never] }), time).books[0]],
];

const bookCases: [string, Record<string, unknown>, Record<string, unknown>][] = [
  ["a number in a text list becomes its digits", { tags: ["sf", 7, null] }, { tags: ["sf", "7"] }],
  ["a list that is not a list is empty", { additionalAuthors: "Ann" }, { additionalAuthors: [] }],
  ["owned as the text true", { owned: "true" }, { owned: true }],
  ["a numeric text page count", { pages: "320" }, { pages: 320 }],
  ["an object with its own conversion is no number", { rating: { toString: "4" } }, { rating: undefined }],
  ["a number too large to be finite is no number", { publicationYear: "1e400" }, { publicationYear: undefined }],
  ["a numeric ISBN becomes its digits", { isbn: 9780000000002 }, { isbn: "9780000000002" }],
  ["a series snapshot that is not an object is dropped", { seriesMetadata: "Saga" }, { seriesMetadata: undefined }],
  ["a pending cover archive only as true", { coverArchivePending: "true" }, { coverArchivePending: undefined }],
  ["the device-only cover copy never comes in", { cachedCoverDataUrl: "data:image/png;base64,AA" }, { cachedCoverDataUrl: undefined }],
  [
    "loans keep only objects",
    { loans: [null, 3, { id: "l1", borrower: "Sam", loanedAt: "2024-01-01" }] },
    { loans: [{ id: "l1", borrower: "Sam", loanedAt: "2024-01-01" }] },
  ],
];

describe.each(bookDoors)("a book through %s", (_door, read) => {
  test.each(bookCases)("%s", (_case, fields, expected) => {
    const book = read(fromJson({ id: "b", title: "Title", author: "Author", ...stamps, ...fields }));
    for (const [field, value] of Object.entries(expected)) {
      if (value === undefined) expect(book).not.toHaveProperty(field);
      else expect(book[field]).toEqual(value);
    }
  });

  test("an own __proto__ member stays data", () => {
    const raw = JSON.parse('{"id":"b","title":"T","author":"A","__proto__":{"polluted":true}}') as Record<string, unknown>;
    const book = read(raw);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect(Object.hasOwn(book, "__proto__")).toBe(true);
  });
});

const shelfDoors: [string, (raw: Record<string, unknown>) => Shelf][] = [
  ["sync", (raw) => sync(checkPulledShelf({ id: "s", entityType: "shelf", deleted: false, record: raw }))],
  ["own-format file", (raw) => buildOwnFormatPlan({ books: [], shelves: [raw] }, noLibrary, sources).shelfChanges[0].after],
  ["restore", (raw) => restorableRecords(backup({ shelves: [raw as never] }), time).shelves[0]],
];

const shelfCases: [string, Record<string, unknown>, Record<string, unknown>][] = [
  [
    "rule groups: null groups and rules left out, fields as text",
    { ruleGroups: [null, { id: 4, rules: [null, { field: "tag", operator: "equals", value: 7 }] }] },
    { ruleGroups: [{ id: "4", match: "all", rules: [{ id: "", field: "tag", operator: "equals", value: "7" }] }] },
  ],
  [
    "legacy flat rules are typed too",
    { rules: [{ field: "owned", operator: "is_true", value: null }, "x"] },
    { rules: [{ id: "", field: "owned", operator: "is_true", value: "" }] },
  ],
  ["a numeric text order", { order: "3" }, { order: 3 }],
  ["a match given as a number", { match: 1, ruleGroups: [] }, { match: "1" }],
];

describe.each(shelfDoors)("a smart shelf through %s", (_door, read) => {
  test.each(shelfCases)("%s", (_case, fields, expected) => {
    const shelf = read(fromJson({ id: "s", name: "Smart", kind: "smart", ...stamps, ...fields }));
    for (const [field, value] of Object.entries(expected)) expect(shelf[field]).toEqual(value);
  });
});

const goalDoors: [string, (raw: Record<string, unknown>) => Goal][] = [
  ["sync", (raw) => sync(checkPulledGoal({ id: "g", entityType: "goal", deleted: false, record: raw }))],
  ["own-format file", (raw) => buildOwnFormatPlan({ books: [], goals: [raw] }, noLibrary, sources).goalChanges[0].after],
  ["restore", (raw) => restorableRecords(backup({ goals: [raw as never] }), time).goals[0]],
];

describe.each(goalDoors)("a goal through %s", (_door, read) => {
  test.each<[unknown, number]>([
    [{ toString: "12" }, 1],
    ["12", 12],
    [0, 1],
    [-3, 1],
    [2.5, 2.5],
    ["", 1],
  ])("target %j reads as %j", (target, expected) => {
    const goal = read({ id: "g", name: "Goal", metric: "books", startDate: "2024-01-01", endDate: "2024-12-31", ...stamps, target });
    expect(goal.target).toBe(expected);
  });
});
