// @vitest-environment jsdom
// Records from outside with prototype names and nested values of the wrong type, taken in through
// every door (restore, the own-format file, a sync pull), then shown by every view and dialog that
// draws them: none may throw, fall back to its failure text, or give React two children of one key.
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import type { Book, Goal } from "../../data/records/records";
import { checkPulledBook, checkPulledGoal, readPulledChange } from "../../data/server/syncRecords";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { buildOwnFormatPlan } from "../../transfer/import/ownFormatImport";
import { restorableRecords, type RecoveryBackup } from "../../transfer/backup/recoveryBackup";
import { AppRoot } from "./appRoot";
import { BookDetail } from "../library/bookDetail";
import { BookEditor } from "../../catalog/editor/bookEditor";
import { statisticsTabs } from "../../stats/view/statisticsView";
import { viewFailureCount } from "./viewFailures";

const time = "2024-05-01T12:00:00.000Z";
const stamps = { createdAt: "2024-01-01T00:00:00.000Z", updatedAt: "2024-01-01T00:00:00.000Z" };
const broken = { toString: 5 };

/** Each hostile record as JSON text, so "__proto__" is an own member as it is in a file or a pull. */
const hostileBooks: [string, string][] = [
  ["status __proto__", '{"status":"__proto__"}'],
  ["status constructor", '{"status":"constructor"}'],
  ["status an object", '{"status":{"toString":5}}'],
  [
    "series snapshot rows with objects for id, position and title",
    JSON.stringify({
      series: "Saga",
      seriesVolume: "1",
      seriesMetadata: {
        provider: broken,
        id: "s",
        name: broken,
        books: [
          { providerId: broken, title: "One", position: "1" },
          { providerId: "p2", title: { text: "Two" }, position: broken },
          { providerId: "p2", title: "Two again", position: "2" },
          null,
        ],
        totalBooks: "3",
        isCompleted: "yes",
      },
    }),
  ],
  [
    "series completion settings of the wrong types",
    JSON.stringify({
      series: "Saga",
      seriesVolume: "2",
      seriesCompletionOverride: {
        expectedCount: broken,
        includedProviderIds: "p1",
        excludedProviderIds: [broken, 7],
        manualBooks: [{ providerId: broken, title: broken, position: broken }, "x"],
        updatedAt: 5,
      },
    }),
  ],
  [
    "reading sessions with object ids and dates, and one id twice",
    JSON.stringify({
      readingSessions: [
        { id: broken, startedAt: broken, finishedAt: "2024-02-01", ...stamps },
        { id: "r1", finishedAt: "2024-03-01", progressPages: broken, notes: broken, ...stamps },
        { id: "r1", finishedAt: "2024-03-02", ...stamps },
        { id: "  ", finishedAt: broken },
        7,
      ],
    }),
  ],
  [
    "loans with object fields, and one id twice",
    JSON.stringify({
      loans: [
        { id: "l1", borrower: broken, loanedAt: "2024-01-02", ...stamps },
        { id: "l2", borrower: "Sam", loanedAt: broken, dueAt: broken, ...stamps },
        { id: "l3", borrower: "Ann", loanedAt: "2024-01-03", dueAt: "2024-01-04", notes: broken, ...stamps },
        { id: "l3", borrower: "Ann", loanedAt: "2024-01-03", ...stamps },
      ],
    }),
  ],
  [
    "source ids and catalogue sources of the wrong types",
    '{"sourceIds":{"goodreads":{"toString":5},"__proto__":"x","librarything":12},"metadataSources":{"title":[1]},"metadataSourceRefs":[{"provider":{"toString":5},"workId":3},null]}',
  ],
  ["lists of the wrong types", '{"tags":{"length":2},"shelfIds":"s","readDates":[{"toString":5},"2024-01-01"],"additionalAuthors":[null,{"a":1}]}'],
];

const hostileGoals: [string, string][] = [
  ["metric __proto__", '{"metric":"__proto__"}'],
  ["metric constructor", '{"metric":"constructor"}'],
];

const bookRaw = (index: number, json: string): Record<string, unknown> => ({
  id: `b${index}`,
  title: `Book ${index}`,
  author: `Author ${index}`,
  ...stamps,
  ...(JSON.parse(json) as Record<string, unknown>),
});

const goalRaw = (index: number, json: string): Record<string, unknown> => ({
  id: `g${index}`,
  name: `Goal ${index}`,
  metric: "books",
  target: 3,
  startDate: "2024-01-01",
  endDate: "2024-12-31",
  ...stamps,
  ...(JSON.parse(json) as Record<string, unknown>),
});

const rawBooks = () => hostileBooks.map(([, json], index) => bookRaw(index, json));
const rawGoals = () => hostileGoals.map(([, json], index) => goalRaw(index, json));

const pulled = <T,>(checked: { record: T } | { warning: string }): T => {
  if (!("record" in checked)) throw new Error(checked.warning);
  return checked.record;
};

const doors: [string, () => { books: Book[]; goals: Goal[] }][] = [
  [
    "restore",
    () => {
      const backup: RecoveryBackup = { format: "leafmark-backup", backupVersion: 1, books: rawBooks() as never[], shelves: [], goals: rawGoals() as never[] };
      return restorableRecords(backup, time);
    },
  ],
  [
    "own-format import",
    () => {
      const plan = buildOwnFormatPlan(
        { books: rawBooks(), goals: rawGoals() },
        { books: [], shelves: [], goals: [] },
        { clock: () => new Date(time), newId: () => "new" },
      );
      return { books: plan.bookChanges.map((change) => change.after), goals: plan.goalChanges.map((change) => change.after) };
    },
  ],
  [
    "sync pull",
    () => ({
      books: rawBooks().map((record) => pulled(checkPulledBook({ id: record.id as string, entityType: "book", deleted: false, record }))),
      goals: rawGoals().map((record) => pulled(checkPulledGoal({ id: record.id as string, entityType: "goal", deleted: false, record }))),
    }),
  ],
];

let errors: unknown[][] = [];
beforeEach(() => {
  errors = [];
  vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void errors.push(args));
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  window.localStorage.clear();
});

const nav = () => document.querySelector(".primary-nav") as HTMLElement;
const goTo = async (label: string) => {
  fireEvent.click(within(nav()).getByText(label));
  await act(async () => {});
};

/** Nothing fell back to its failure text and React reported nothing. */
function expectDrawn(where: string, failuresBefore: number) {
  expect(document.querySelector(".part-failure"), where).toBeNull();
  expect(viewFailureCount(), where).toBe(failuresBefore);
  // Chunks that finish loading between steps are no fault of the records.
  const reported = errors.map((args) => args.map(String).join(" ")).filter((text) => !text.includes("not wrapped in act"));
  expect(reported, where).toEqual([]);
}

describe.each(doors)("hostile records through %s", (_door, read) => {
  test("every view and dialog that shows them draws", async () => {
    const { books, goals } = read();
    expect(books.map((book) => book.id)).toEqual(hostileBooks.map((_, index) => `b${index}`));
    const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
    await repository.applyWrites([...books.map((book) => ({ op: "putBook" as const, book })), ...goals.map((goal) => ({ op: "putGoal" as const, goal }))]);
    const failures = viewFailureCount();

    render(<AppRoot openRepository={async () => repository} />);
    await screen.findAllByText("Book 0");
    await waitFor(() => expect(screen.queryByText("Opening your library…")).toBeNull());
    fireEvent.click((await screen.findAllByRole("button", { name: "Continue without an account" }))[0]);
    await act(async () => {});
    expectDrawn("library grid", failures);

    fireEvent.click(screen.getByRole("button", { name: "Table" }));
    await act(async () => {});
    expectDrawn("library table", failures);

    await goTo("Statistics");
    const tabs = await screen.findByRole("tablist", { name: "Statistics categories" });
    for (const { label } of statisticsTabs) {
      fireEvent.click(within(tabs).getByText(label));
      await act(async () => {});
      expectDrawn(`statistics tab ${label}`, failures);
    }
    for (const button of screen.queryAllByText("Edit completion")) {
      fireEvent.click(button);
      await act(async () => {});
      expectDrawn("series completion editor", failures);
      fireEvent.click(within(screen.getByRole("dialog")).getByText("Cancel"));
      await act(async () => {});
    }

    await goTo("Lending");
    expectDrawn("lending", failures);
  });

  test.each(hostileBooks.map(([name], index) => [name, index] as const))("the detail and the editor draw %s", (name, index) => {
    const book = read().books[index];
    const failures = viewFailureCount();
    const detail = render(<BookDetail book={book} shelves={[]} onEdit={vi.fn()} onOpenSeries={vi.fn()} onClose={vi.fn()} />);
    expectDrawn(`detail of ${name}`, failures);
    detail.unmount();
    render(<BookEditor book={book} onSave={vi.fn(async () => undefined)} onClose={vi.fn()} />);
    expectDrawn(`editor of ${name}`, failures);
  });
});

// What each door makes of the nested values, the vocabulary names and the ids.
const bookDoors: [string, (raw: Record<string, unknown>) => Book | undefined][] = [
  ["restore", (raw) => restorableRecords({ format: "leafmark-backup", backupVersion: 1, books: [raw as never], shelves: [], goals: [] }, time).books[0]],
  [
    "own-format import",
    (raw) =>
      buildOwnFormatPlan({ books: [raw] }, { books: [], shelves: [], goals: [] }, { clock: () => new Date(time), newId: () => "new" }).bookChanges[0]?.after,
  ],
  [
    "sync pull",
    (raw) => {
      const change = readPulledChange({ id: raw.id, entityType: "book", book: raw });
      const checked = change && checkPulledBook(change);
      return checked && "record" in checked ? checked.record : undefined;
    },
  ],
];

describe.each(bookDoors)("nested fields through %s", (_door, read) => {
  test.each<[string, string, Record<string, unknown>]>([
    ["a status outside the vocabulary is not started", '{"status":"__proto__"}', { status: "not_started" }],
    [
      "a session id that is no text is left out, one session per id, the newer kept",
      '{"readingSessions":[{"id":{"toString":5},"finishedAt":"2024-01-01"},{"id":"r","finishedAt":"2024-02-01","updatedAt":"2024-01-01T00:00:00.000Z"},{"id":"r","finishedAt":"2024-02-02","updatedAt":"2024-01-02T00:00:00.000Z"}]}',
      { readingSessions: [{ id: "r", finishedAt: "2024-02-02", updatedAt: "2024-01-02T00:00:00.000Z" }, { finishedAt: "2024-01-01" }] },
    ],
    [
      "a loan keeps its typed fields only",
      '{"loans":[{"id":"l","borrower":{"toString":5},"loanedAt":20240101,"notes":null}]}',
      { loans: [{ id: "l", loanedAt: "20240101" }] },
    ],
    [
      "series rows without a provider id of their own are left out, the others typed",
      '{"seriesMetadata":{"provider":"hardcover","id":"s","name":{"a":1},"totalBooks":"4","isCompleted":"true","books":[{"providerId":{"toString":5},"title":"A"},{"providerId":"p","title":["B"],"position":3},{"providerId":"p","title":"C"}]}}',
      { seriesMetadata: { provider: "hardcover", id: "s", totalBooks: 4, isCompleted: true, books: [{ providerId: "p", position: "3" }] } },
    ],
    [
      "completion settings typed",
      '{"seriesCompletionOverride":{"expectedCount":"5","includedProviderIds":"p","excludedProviderIds":[1,{"a":1}],"manualBooks":[{"providerId":"manual:1","title":{"a":1}}],"updatedAt":5}}',
      {
        seriesCompletionOverride: {
          expectedCount: 5,
          includedProviderIds: [],
          excludedProviderIds: ["1"],
          manualBooks: [{ providerId: "manual:1" }],
          updatedAt: "5",
        },
      },
    ],
    [
      "source ids keep texts, an own __proto__ key as data",
      '{"sourceIds":{"goodreads":12,"librarything":{"toString":5},"__proto__":"x"}}',
      { sourceIds: JSON.parse('{"goodreads":"12","__proto__":"x"}') },
    ],
  ])("%s", (_case, json, expected) => {
    const book = read(bookRaw(1, json))!;
    for (const [field, value] of Object.entries(expected)) expect(book[field]).toEqual(value);
  });

  test("an id that is blank after trimming is no id: the record is skipped, or a file's gets a new one", () => {
    const book = read({ ...bookRaw(1, "{}"), id: "  " });
    expect(book === undefined || book.id === "new").toBe(true);
  });
});

describe("goal metrics outside the vocabulary", () => {
  test.each(doors)("count books through %s", (_door, read) => {
    expect(read().goals.map((goal) => goal.metric)).toEqual(["books", "books"]);
  });
});

test("a restore keeps the first record of an id and counts the rest as skipped", () => {
  const book = (title: string) => bookRaw(1, JSON.stringify({ title }));
  const backup: RecoveryBackup = {
    format: "leafmark-backup",
    backupVersion: 1,
    books: [book("First"), book("Second"), { id: "  " }] as never[],
    shelves: [],
    goals: [],
  };
  const restored = restorableRecords(backup, time);
  expect(restored.books.map((entry) => entry.title)).toEqual(["First"]);
  expect(restored.skipped).toBe(2);
});
