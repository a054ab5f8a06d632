// @vitest-environment jsdom
import "fake-indexeddb/auto";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../store/indexedDbRepository";
import type { LibraryRepository } from "../store/libraryRepository";
import type { Book } from "../records/records";
import {
  applyPulledChange,
  cursorResetValue,
  incompleteAnswerMessage,
  isStrictlyNewer,
  keepsCoverCache,
  resetSyncCursor,
  syncCursorKey,
  syncLibrary,
  type SyncSummary,
} from "./syncPass";
import { justAfter } from "./shelfMerges";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
const email = "reader@example.test";
let accountId = "";

// The time the devices stamp their deletions with.
let deviceTime = "";

function device(): IndexedDbRepository {
  return new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock: () => new Date(deviceTime) });
}

async function pass(repository: LibraryRepository): Promise<SyncSummary> {
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  return syncLibrary(repository, { books, shelves, goals }, accountId);
}

async function contents(repository: LibraryRepository) {
  const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => a.id.localeCompare(b.id));
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  return { books: byId(books), shelves: byId(shelves), goals: byId(goals) };
}

const syncBodies = () => context.server.requests.filter((request) => request.path === "/sync").map((request) => request.body as Record<string, unknown>);

beforeEach(async () => {
  deviceTime = "2024-06-01T00:00:00.000Z";
  await signInVerified(context.server, email);
  accountId = context.server.store.accountByEmail(email)!.id;
});

describe("a pass against the account server", () => {
  test("two devices converge on every book, shelf and goal, and the cursor is kept per account", async () => {
    const [first, second] = [device(), device()];
    await first.putShelf(makeShelf({ id: "shelf-a", name: "Favourites" }));
    await first.putBook(makeBook({ id: "book-a", title: "Kindred", shelfIds: ["shelf-a"], cachedCoverDataUrl: "data:image/png;base64,AA" }));
    await first.putGoal(makeGoal({ id: "goal-a" }));
    await second.putBook(makeBook({ id: "book-b", title: "Dawn" }));

    await pass(first);
    const summary = await pass(second);
    await pass(first);

    expect(summary).toMatchObject({ pushed: 1, pulled: 3 });
    const [a, b] = [await contents(first), await contents(second)];
    expect(a.books.map((book) => book.id)).toEqual(["book-a", "book-b"]);
    expect(b.books.map((book) => book.id)).toEqual(["book-a", "book-b"]);
    expect(b.shelves).toEqual(a.shelves);
    expect(b.goals).toEqual(a.goals);
    // The cached cover stays on its device; the cursor is the server's.
    expect(b.books[0].cachedCoverDataUrl).toBeUndefined();
    expect(a.books[0].cachedCoverDataUrl).toBe("data:image/png;base64,AA");
    expect(JSON.stringify(syncBodies())).not.toContain("data:image");
    expect(syncBodies()[0]).not.toHaveProperty("cursor");
    expect(await first.getMeta(syncCursorKey(accountId))).toMatch(/^\d+$/);
  });

  test("after a cursor reset the request carries the reset value and everything comes back", async () => {
    const [first, second] = [device(), device()];
    await first.putBook(makeBook({ id: "book-a" }));
    await pass(first);
    await pass(second);
    await second.clearLibraryData();
    await resetSyncCursor(second, accountId);

    const summary = await pass(second);

    expect(syncBodies().at(-1)).toMatchObject({ cursor: cursorResetValue });
    expect(summary.pulled).toBe(1);
    expect((await second.listBooks()).map((book) => book.id)).toEqual(["book-a"]);
  });

  test("deletions travel once: sent, cleared here, applied there without a tombstone of their own", async () => {
    const [first, second] = [device(), device()];
    await first.putBook(makeBook({ id: "book-a" }));
    await first.putShelf(makeShelf({ id: "shelf-a" }));
    await pass(first);
    await pass(second);
    await first.deleteBook("book-a");
    await first.deleteShelf("shelf-a");

    await pass(first);
    await pass(second);

    expect(syncBodies()[2].changes).toEqual(
      expect.arrayContaining([
        expect.objectContaining({ id: "book-a", entityType: "book", deleted: true }),
        expect.objectContaining({ id: "shelf-a", entityType: "shelf", deleted: true }),
      ]),
    );
    expect(await first.listTombstones()).toEqual([]);
    expect(await first.listShelfTombstones()).toEqual([]);
    expect(await second.listBooks()).toEqual([]);
    expect(await second.listShelves()).toEqual([]);
    expect(await second.listTombstones()).toEqual([]);
  });

  test("a deletion made while the request is in flight stays for the next pass", async () => {
    const repository = device();
    await repository.putBook(makeBook({ id: "book-a" }));
    await repository.putBook(makeBook({ id: "book-b" }));
    await repository.deleteBook("book-a");
    const held = context.server.holdNext("/sync");

    const running = pass(repository);
    await held.arrived;
    await repository.deleteBook("book-b");
    held.release();
    await running;

    expect((await repository.listTombstones()).map((tombstone) => tombstone.id)).toEqual(["book-b"]);
  });

  // Each device edits or deletes the same book at its own time; the newer change wins on both,
  // whichever device reaches the server first.
  test.each([
    ["the later edit", "edit", "2024-03-01T00:00:00.000Z", "edit", "2024-03-02T00:00:00.000Z", "second"],
    ["the earlier edit", "edit", "2024-03-02T00:00:00.000Z", "edit", "2024-03-01T00:00:00.000Z", "first"],
    ["a deletion after an edit", "edit", "2024-03-01T00:00:00.000Z", "delete", "2024-03-02T00:00:00.000Z", "deleted"],
    ["an edit after a deletion", "edit", "2024-03-02T00:00:00.000Z", "delete", "2024-03-01T00:00:00.000Z", "first"],
  ])("%s: both arrival orders give the same library", async (_case, firstKind, firstTime, secondKind, secondTime, winner) => {
    const outcomes: unknown[] = [];
    for (const order of ["first-to-server", "second-to-server"]) {
      context.server.reset();
      await signInVerified(context.server, email);
      accountId = context.server.store.accountByEmail(email)!.id;
      const devices = { first: device(), second: device() };
      await devices.first.putBook(makeBook({ id: "book-a", title: "Original" }));
      await pass(devices.first);
      await pass(devices.second);
      const change = async (repository: IndexedDbRepository, kind: string, time: string, title: string) => {
        deviceTime = time;
        if (kind === "edit") await repository.putBook(makeBook({ id: "book-a", title, updatedAt: time }));
        else await repository.deleteBook("book-a");
      };
      await change(devices.first, firstKind, firstTime, "first");
      await change(devices.second, secondKind, secondTime, "second");
      const sequence = order === "first-to-server" ? [devices.first, devices.second] : [devices.second, devices.first];
      for (let round = 0; round < 2; round += 1) for (const repository of sequence) await pass(repository);
      const titles = await Promise.all([devices.first, devices.second].map(async (repository) => (await repository.getBook("book-a"))?.title ?? "deleted"));
      expect(titles[0]).toBe(titles[1]);
      outcomes.push(titles[0]);
    }
    expect(outcomes).toEqual([winner, winner]);
  });

  test("a malformed change is skipped with a warning and the rest of the batch is applied", async () => {
    const repository = device();
    const body = {
      changes: [
        "not a change",
        { entityType: "book", deleted: false, book: makeBook({ id: "no-id" }) },
        { id: "book-untitled", deleted: false, book: { id: "book-untitled", title: "", author: "A" } },
        {
          id: "book-good",
          deleted: false,
          book: { ...makeBook({ id: "book-good" }), pages: "320", tags: "not a list", owned: null, ownProto: { polluted: true } },
        },
        { id: "goal-good", entityType: "goal", deleted: false, goal: makeGoal({ id: "goal-good" }) },
      ],
      cursor: "42",
      accepted: 0,
    };
    // An own "__proto__" key, as JSON can carry it, must stay data.
    const raw = JSON.stringify(body).replace('"ownProto"', '"__proto__"');
    context.server.answerNext("/sync", { status: 200, raw, headers: { "content-type": "application/json" } });

    const summary = await pass(repository);

    expect(summary).toMatchObject({ pulled: 5, cursor: "42" });
    expect(summary.warnings).toHaveLength(3);
    const [book] = await repository.listBooks();
    expect(book).toMatchObject({ id: "book-good", pages: 320, tags: [] });
    expect(book).not.toHaveProperty("owned");
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    expect((await repository.listGoals()).map((goal) => goal.id)).toEqual(["goal-good"]);
    expect(await repository.getMeta(syncCursorKey(accountId))).toBe("42");
  });

  test.each([
    ["an answer without a change list", { status: 200, body: { cursor: "9", accepted: 1 } }, incompleteAnswerMessage],
    ["a server error", { status: 503, body: { error: "Sync is resting." } }, "Sync is resting."],
  ])("%s fails the pass and keeps the cursor and the tombstones", async (_case, answer, message) => {
    const repository = device();
    await repository.setMeta(syncCursorKey(accountId), "3");
    await repository.putBook(makeBook({ id: "book-a" }));
    await repository.deleteBook("book-a");
    context.server.answerNext("/sync", answer);

    await expect(pass(repository)).rejects.toThrow(message);

    expect(await repository.getMeta(syncCursorKey(accountId))).toBe("3");
    expect(await repository.listTombstones()).toHaveLength(1);
  });
});

describe("applying one pulled change", () => {
  const local = makeBook({ id: "book-a", title: "Local", updatedAt: "2024-05-02T00:00:00.000Z", shelfIds: ["shelf-a"] });
  const incoming = (fields: Partial<Book>, clientUpdatedAt?: string) => ({
    id: "book-a",
    deleted: false,
    book: { ...makeBook({ id: "book-a", title: "Pulled" }), ...fields },
    clientUpdatedAt,
  });

  test.each([
    ["an older change is skipped", incoming({}, "2024-05-01T00:00:00.000Z"), "Local"],
    ["a change of the same time replaces", incoming({}, "2024-05-02T00:00:00.000Z"), "Pulled"],
    ["a later change replaces", incoming({}, "2024-05-03T00:00:00.000Z"), "Pulled"],
    ["a change without a time replaces", incoming({}), "Pulled"],
    ["a change with an unreadable time replaces", incoming({}, "soon"), "Pulled"],
    ["an older deletion is skipped", { id: "book-a", deleted: true, clientUpdatedAt: "2024-05-01T00:00:00.000Z" }, "Local"],
    ["a later deletion deletes", { id: "book-a", entityType: "book", deleted: true, clientUpdatedAt: "2024-05-03T00:00:00.000Z" }, undefined],
    ["a record-less change is skipped", { id: "book-a", deleted: false, clientUpdatedAt: "2024-05-03T00:00:00.000Z" }, "Local"],
  ])("%s", async (_case, change, title) => {
    const repository = device();
    await repository.putBook(local);
    await applyPulledChange(repository, change);
    expect((await repository.getBook("book-a"))?.title).toBe(title);
    expect(await repository.listTombstones()).toEqual([]);
  });

  test("a pulled book without shelfIds is stored with an empty list", async () => {
    const repository = device();
    const { shelfIds: _none, ...book } = makeBook({ id: "book-a" });
    await applyPulledChange(repository, { id: "book-a", deleted: false, book });
    expect((await repository.getBook("book-a"))?.shelfIds).toEqual([]);
  });

  test("a pulled shelf replaces a newer local one; a pulled shelf deletion leaves the books that held it as they were", async () => {
    const repository = device();
    await repository.putShelf(makeShelf({ id: "shelf-a", name: "Mine", updatedAt: "2024-09-09T00:00:00.000Z" }));
    await repository.putBook(local);
    await applyPulledChange(repository, { id: "shelf-a", entityType: "shelf", deleted: false, shelf: makeShelf({ id: "shelf-a", name: "Theirs" }) });
    expect((await repository.listShelves())[0].name).toBe("Theirs");

    await applyPulledChange(repository, { id: "shelf-a", entityType: "shelf", deleted: true, clientUpdatedAt: "2020-01-01T00:00:00.000Z" });
    expect(await repository.listShelves()).toEqual([]);
    // Not restamped: a stamp here would outrank newer edits of the book made on other devices.
    expect(await repository.getBook("book-a")).toMatchObject({ shelfIds: ["shelf-a"], updatedAt: local.updatedAt });
    expect(await repository.listShelfTombstones()).toEqual([]);
  });

  const early = "2024-02-01T00:00:00.000Z";
  const late = "2024-03-01T00:00:00.000Z";
  const favourites = (id: string, kind: "smart" | "manual", createdAt: string) =>
    makeShelf({ id, name: "Favourites", kind, ...(kind === "smart" ? { match: "all", ruleGroups: [] } : {}), createdAt, updatedAt: createdAt });
  test.each([
    ["a pulled smart shelf meets a local manual one", favourites("shelf-a", "manual", late), favourites("shelf-b", "smart", early), "shelf-b"],
    ["a pulled manual shelf meets a local smart one", favourites("shelf-a", "smart", early), favourites("shelf-b", "manual", late), "shelf-a"],
    ["a pulled smart shelf made after a local smart one", favourites("shelf-a", "smart", early), favourites("shelf-b", "smart", late), "shelf-b"],
    ["a pulled smart shelf made before a local smart one", favourites("shelf-a", "smart", late), favourites("shelf-b", "smart", early), "shelf-a"],
  ])("%s: the smart one, or the later made, takes a counted name stamped just after its own", async (_case, local, pulled, renamedId) => {
    const repository = device();
    await repository.putShelf(local);
    const warning = await applyPulledChange(repository, { id: pulled.id, entityType: "shelf", deleted: false, shelf: pulled });
    expect(warning).toBeUndefined();
    const expected = [local, pulled].map((shelf) =>
      shelf.id === renamedId ? [shelf.id, "Favourites (2)", justAfter(shelf.updatedAt)] : [shelf.id, "Favourites", shelf.updatedAt],
    );
    expect((await repository.listShelves()).map((shelf) => [shelf.id, shelf.name, shelf.updatedAt]).sort()).toEqual(expected);
  });

  test("a pulled book naming a shelf this device gave up in a merge is stored on the kept one, just after its own stamp", async () => {
    const repository = device();
    await repository.putShelf(favourites("shelf-a", "manual", early));
    await applyPulledChange(repository, { id: "shelf-b", entityType: "shelf", deleted: false, shelf: favourites("shelf-b", "manual", late) });
    expect((await repository.listShelves()).map((shelf) => shelf.id)).toEqual(["shelf-b"]);

    const book = makeBook({ id: "book-a", shelfIds: ["shelf-a", "shelf-b"], updatedAt: late });
    await applyPulledChange(repository, { id: "book-a", deleted: false, book, clientUpdatedAt: late });
    expect(await repository.getBook("book-a")).toMatchObject({ shelfIds: ["shelf-b"], updatedAt: justAfter(late) });
  });

  test.each([
    ["the same archived asset", { coverAssetId: "asset-1" }, { coverAssetId: "asset-1" }, true],
    ["the same cover address", { coverUrl: "https://x.test/c.jpg" }, { coverUrl: "https://x.test/c.jpg" }, true],
    [
      "the local address as the incoming source",
      { coverUrl: "https://x.test/c.jpg" },
      { coverSourceUrl: "https://x.test/c.jpg", coverAssetId: "asset-1" },
      true,
    ],
    ["a pending archive given an asset", { coverArchivePending: true as const }, { coverAssetId: "asset-1" }, true],
    ["a data-address cover replaced by an asset", { coverUrl: "data:image/png;base64,AA" }, { coverAssetId: "asset-1" }, true],
    ["a different cover", { coverUrl: "https://x.test/a.jpg", coverAssetId: "asset-1" }, { coverUrl: "https://x.test/b.jpg", coverAssetId: "asset-2" }, false],
    ["empty addresses on both sides", { coverUrl: "" }, { coverUrl: "" }, false],
  ])("cover cache with %s", async (_case, localCover, incomingCover, kept) => {
    const cached = { cachedCoverDataUrl: "data:image/png;base64,CACHE" };
    expect(keepsCoverCache(makeBook({ ...localCover, ...cached }), makeBook(incomingCover))).toBe(kept);
    const repository = device();
    await repository.putBook(makeBook({ id: "book-a", ...localCover, ...cached }));
    await applyPulledChange(repository, { id: "book-a", deleted: false, book: makeBook({ id: "book-a", ...incomingCover }) });
    expect((await repository.getBook("book-a"))?.cachedCoverDataUrl).toBe(kept ? cached.cachedCoverDataUrl : undefined);
  });
});

test.each([
  ["2024-01-02T00:00:00.000Z", "2024-01-01T00:00:00.000Z", true],
  ["2024-01-01T00:00:00.000Z", "2024-01-01T00:00:00.000Z", false],
  ["2024-01-01T00:00:00.000Z", "2024-01-02T00:00:00.000Z", false],
  [undefined, "2024-01-01T00:00:00.000Z", false],
  ["2024-01-02T00:00:00.000Z", "not a time", false],
])("isStrictlyNewer(%s, %s) is %s", (first, second, expected) => {
  expect(isStrictlyNewer(first, second)).toBe(expected);
});
