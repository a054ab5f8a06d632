import { describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { handleMergeDuplicates, markDuplicatesSeparate, mergeDuplicateBooks, mergeLoansOfBooks } from "./mergeDuplicates";
import { findDuplicateGroups } from "./duplicateGroups";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { LibraryStore } from "../../data/store/libraryState";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";
import type { Book, Loan } from "../../data/records/records";
import { makeBook } from "../../test/fixtures";
import { deepFreeze } from "../../test/deepFreeze";

const NOW = "2025-06-01T10:00:00.000Z";
const clock = () => new Date(NOW);

const loan = (id: string, fields: Partial<Loan> = {}): Loan => ({
  id,
  borrower: "Sam",
  loanedAt: "2024-03-01",
  createdAt: "2024-03-01T00:00:00.000Z",
  updatedAt: "2024-03-01T00:00:00.000Z",
  ...fields,
});

const keeperId = "keep";
const merge = (keeper: Partial<Book>, ...others: Partial<Book>[]) =>
  mergeDuplicateBooks(
    deepFreeze(makeBook({ id: keeperId, ...keeper })),
    deepFreeze(others.map((fields, i) => makeBook({ id: `other-${i + 1}`, ...fields }))),
    NOW,
  );

describe("merge rule", () => {
  test.each<[string, Partial<Book>, Partial<Book>[], Partial<Book>]>([
    [
      "title, author and status stay the keeper's; other fields come from the first record that has them",
      { title: "Dune", author: "Frank Herbert", status: "read", description: "Keeper's" },
      [{ title: "Dune (Deluxe)", author: "F. Herbert", status: "want_to_read", description: "Richer description", publisher: "Ace", pages: 0 }],
      { title: "Dune", author: "Frank Herbert", status: "read", description: "Keeper's", publisher: "Ace", pages: 0 },
    ],
    [
      "an empty text is no value, 0 and false are",
      { description: "", rating: 0 },
      [{ description: "From the other", rating: 4 }],
      { description: "From the other", rating: 0 },
    ],
    [
      "lists are united, trimmed, each entry once in first-seen order",
      { tags: ["sf", " classic "], shelfIds: ["s1"], additionalAuthors: [] },
      [{ tags: ["classic", "", "Classic"], shelfIds: ["s2", "s1"], additionalAuthors: ["Brian Herbert"] }],
      { tags: ["sf", "classic", "Classic"], shelfIds: ["s1", "s2"], additionalAuthors: ["Brian Herbert"] },
    ],
    ["owned when any record is owned", { owned: false }, [{ owned: true }], { owned: true }],
    [
      "ignore ids lose the merged records' own ids",
      { duplicateIgnoreIds: ["other-1", "elsewhere"] },
      [{ duplicateIgnoreIds: [keeperId, "far"] }],
      { duplicateIgnoreIds: ["elsewhere", "far"] },
    ],
    [
      "the cover travels as one set from the first record with a cover",
      { coverSourceUrl: "https://source/keeper" },
      [{ coverAssetId: "asset-2", coverAssetToken: "tok-2", coverSourceUrl: "https://source/2" }, { coverUrl: "https://covers/3.jpg" }],
      { coverAssetId: "asset-2", coverAssetToken: "tok-2", coverSourceUrl: "https://source/2", coverUrl: undefined },
    ],
    [
      "source ids: the later record wins; metadata sources: the earlier one wins",
      { sourceIds: { goodreads: "1" }, metadataSources: { description: "openlibrary" } },
      [{ sourceIds: { goodreads: "2", librarything: "9" }, metadataSources: { description: "googlebooks", pages: "hardcover" } }],
      { sourceIds: { goodreads: "2", librarything: "9" }, metadataSources: { description: "openlibrary", pages: "hardcover" } },
    ],
    [
      "source references: one per provider, work and edition, in first place with the last one seen",
      {
        metadataSourceRefs: [
          { provider: "openlibrary", workId: "W1", note: "old" },
          { provider: "googlebooks", workId: "G" },
        ],
      },
      [{ metadataSourceRefs: [{ provider: "openlibrary", workId: "W1", editionId: "", note: "new" }] }],
      {
        metadataSourceRefs: [
          { provider: "openlibrary", workId: "W1", editionId: "", note: "new" },
          { provider: "googlebooks", workId: "G" },
        ],
      },
    ],
    [
      "dates added and created are the earliest; the legacy date is folded into the read dates",
      { dateAdded: "2024-05-01T00:00:00.000Z", createdAt: "2024-05-01T00:00:00.000Z", readDates: ["2023-01-01"] },
      [{ dateAdded: "2021-02-02T00:00:00.000Z", createdAt: "2022-01-01T00:00:00.000Z", readDates: [], dateRead: "2020-07-07" }],
      {
        dateAdded: "2021-02-02T00:00:00.000Z",
        createdAt: "2022-01-01T00:00:00.000Z",
        readDates: ["2020-07-07", "2023-01-01"],
        dateRead: undefined,
        updatedAt: NOW,
      },
    ],
  ])("%s", (_name, keeper, others, expected) => {
    const merged = merge(keeper, ...others);
    for (const [field, value] of Object.entries(expected)) expect([field, merged[field]]).toEqual([field, value]);
    expect(merged.id).toBe(keeperId);
  });

  test("two records with a session from the same completion date end with one", () => {
    const merged = merge({ readDates: ["2022-03-04"] }, { readDates: ["2019-01-01", "2022-03-04"] });
    expect(merged.readingSessions?.map((session) => session.finishedAt)).toEqual(["2019-01-01", "2022-03-04"]);
    expect(merged.readDates).toEqual(["2019-01-01", "2022-03-04"]);
  });

  test("stored sessions merge by id, the newer version winning, sorted by finish then start date", () => {
    const session = (id: string, fields: object) => ({ id, createdAt: "t", updatedAt: "2024-01-01T00:00:00.000Z", ...fields });
    const merged = merge(
      { readingSessions: [session("s1", { finishedAt: "2024-02-01", notes: "old" }), session("s2", { startedAt: "2024-05-01" })] },
      {
        readingSessions: [
          session("s1", { finishedAt: "2024-02-01", notes: "new", updatedAt: "2024-06-01T00:00:00.000Z" }),
          session("s3", { finishedAt: "2023-01-01" }),
        ],
      },
    );
    expect(merged.readingSessions?.map((s) => [s.id, s.notes ?? null])).toEqual([
      ["s3", null],
      ["s1", "new"],
      ["s2", null],
    ]);
  });

  test.each<[string, Loan[][], Loan[] | undefined]>([
    ["no loans give nothing", [[], []], undefined],
    [
      "the newer version of the same loan wins",
      [[loan("l1", { dueAt: "2024-04-01" })], [loan("l1", { dueAt: "2024-05-01", updatedAt: "2024-04-01T00:00:00.000Z" })]],
      [loan("l1", { dueAt: "2024-05-01", updatedAt: "2024-04-01T00:00:00.000Z" })],
    ],
    ["an older or equal version does not replace", [[loan("l1", { notes: "kept" })], [loan("l1", { notes: "dropped" })]], [loan("l1", { notes: "kept" })]],
    [
      "sorted by lending date, loans without one last",
      [[loan("late", { loanedAt: "2024-09-01" }), loan("none", { loanedAt: "" })], [loan("early", { loanedAt: "2023-01-01" })]],
      [loan("early", { loanedAt: "2023-01-01" }), loan("late", { loanedAt: "2024-09-01" }), loan("none", { loanedAt: "" })],
    ],
  ])("loans: %s", (_name, lists, expected) => {
    expect(mergeLoansOfBooks(deepFreeze(lists.map((loans, i) => makeBook({ id: `b${i}`, loans }))))).toEqual(expected);
  });

  test("merging into the best record gives the same result whichever order the library holds the group in", () => {
    const books = [
      makeBook({ id: "a", title: "Emma", author: "Jane Austen", tags: ["x"], loans: [loan("l1")] }),
      makeBook({ id: "b", title: "Emma", author: "Jane Austen", tags: ["y"], loans: [loan("l1", { notes: "other" })] }),
      makeBook({ id: "c", title: "Emma", author: "Jane Austen", isbn: "9780141439587", description: "Long", tags: ["z"] }),
    ];
    const mergedFrom = (library: Book[]) => {
      const [group] = findDuplicateGroups(library);
      const [keeper, ...others] = group.books;
      return mergeDuplicateBooks(keeper, others, NOW);
    };
    const expected = mergedFrom(books);
    expect(expected).toMatchObject({ id: "c", tags: ["z", "x", "y"], loans: [loan("l1")] });
    for (const order of [
      [1, 0, 2],
      [2, 1, 0],
      [0, 2, 1],
    ])
      expect(mergedFrom(order.map((i) => books[i]))).toEqual(expected);
  });
});

async function libraryWith(books: Book[]) {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await repository.bulkPutBooks(books);
  const state = new LibraryStore(async () => repository);
  await state.refresh();
  return { repository, state };
}

describe("merge flow", () => {
  const keeper = makeBook({ id: "k", title: "Dune", author: "Frank Herbert", tags: ["a"] });
  const other = makeBook({ id: "o", title: "Dune", author: "Frank Herbert", tags: ["b"], description: "From the other" });

  test("backs up first, writes the merged record, deletes the other with a tombstone, reloads and switches the detail", async () => {
    const { repository, state } = await libraryWith([keeper, other]);
    const steps: string[] = [];
    const merged = await handleMergeDuplicates(keeper, [other], {
      repository,
      clock,
      takeSafetyBackup: async (reason) => {
        steps.push(`backup ${reason} with ${(await repository.listBooks()).length} books`);
      },
      refresh: async () => {
        steps.push("refresh");
        await state.refresh();
      },
      onMerged: (record, removed) => steps.push(`detail ${record.id} replaces ${removed.join(",")}`),
      startSync: () => void steps.push("sync"),
    });
    expect(steps).toEqual(["backup before-merge with 2 books", "refresh", "detail k replaces o", "sync"]);
    expect(merged).toMatchObject({ id: "k", tags: ["a", "b"], description: "From the other", updatedAt: NOW });
    expect(await repository.listBooks()).toEqual([merged]);
    expect((await repository.listTombstones()).map((tombstone) => tombstone.id)).toEqual(["o"]);
    expect(state.getSnapshot().books.map((book) => book.id)).toEqual(["k"]);
  });

  test.each<[string, () => Promise<unknown>]>([
    ["a failing safety backup", () => Promise.reject(new Error("Disk full"))],
    ["another destructive flow still running", () => Promise.resolve()],
  ])("%s changes nothing", async (name, takeSafetyBackup) => {
    const { repository, state } = await libraryWith([keeper, other]);
    let release!: () => void;
    const running = name.startsWith("another") ? runDestructiveFlow("restore", () => new Promise<void>((resolve) => (release = resolve))) : undefined;
    let refreshed = false;
    await expect(
      handleMergeDuplicates(keeper, [other], { repository, clock, takeSafetyBackup, refresh: async () => void (refreshed = true) }),
    ).rejects.toThrow();
    release?.();
    await running;
    expect(await repository.listBooks()).toEqual([keeper, other]);
    expect(await repository.listTombstones()).toEqual([]);
    expect(refreshed).toBe(false);
    expect(state.getSnapshot().books).toHaveLength(2);
  });

  test("does nothing without a repository or other records, and never deletes the keeper", async () => {
    const { repository } = await libraryWith([keeper, other]);
    const deps = { clock, takeSafetyBackup: async () => undefined, refresh: async () => undefined };
    expect(await handleMergeDuplicates(keeper, [other], deps)).toBeUndefined();
    expect(await handleMergeDuplicates(keeper, [keeper], { ...deps, repository })).toBeUndefined();
    expect(await repository.listBooks()).toHaveLength(2);
  });
});

describe("marking records separate", () => {
  test("every book lists all the others once, with one common time; the group does not come back", async () => {
    const books = [
      makeBook({ id: "a", isbn: "9780306406157", duplicateIgnoreIds: ["z", "b"] }),
      makeBook({ id: "b", isbn: "0306406152" }),
      makeBook({ id: "c", isbn: "9780306406157" }),
    ];
    const { state } = await libraryWith(books);
    let synced = 0;
    await markDuplicatesSeparate(books, { bulkPutBooks: state.bulkPutBooks, clock, startSync: () => (synced += 1) });
    const stored = state.getSnapshot().books;
    expect(stored.map((book) => [book.id, book.duplicateIgnoreIds, book.updatedAt])).toEqual([
      ["a", ["z", "b", "c"], NOW],
      ["b", ["a", "c"], NOW],
      ["c", ["a", "b"], NOW],
    ]);
    expect(findDuplicateGroups(stored)).toEqual([]);
    expect(synced).toBe(1);
  });

  test("fewer than two books write nothing", async () => {
    let writes = 0;
    await markDuplicatesSeparate([makeBook()], { bulkPutBooks: async () => void (writes += 1), clock });
    expect(writes).toBe(0);
  });
});
