// @vitest-environment jsdom
// Short scripted runs of devices against the stand-in, on both stores: pulled shelf deletions, shelves
// of the same name made on two devices, repeated answers, failures in the middle of a pass, and a
// failed destructive flow that had stopped a pass.
import type { StorageKind } from "../store/libraryRepository";
import type { Book, Shelf } from "../records/records";
import { nowIso } from "../records/clock";
import type { UserAccount } from "./apiEndpoints";
import { syncCursorKey } from "./syncPass";
import { handleDeleteAccount, type AccountFlowContext } from "./accountFlows";
import { makeBook, makeShelf } from "../../test/fixtures";
import { useHarnessInSuite } from "../../test/hostHarness";
import { HOST_MARKER_NAME } from "../desktop/desktopShell";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";
import { contentsOf, SimulatedDevice, steppingClock, storeMaker } from "../../test/syncDevices";

const context = useStandInServer();
const clock = steppingClock();
// The SQLite devices reach the harness directly; its marker stays off the window (see harnessDatabase).
const harness = useHarnessInSuite({ beforeAll, afterAll });
beforeAll(() => {
  delete (globalThis as Record<string, unknown>)[HOST_MARKER_NAME];
});

let account: UserAccount;

beforeEach(async () => {
  clock.reset();
  await signInVerified(context.server);
  const stored = context.server.store.accountByEmail("reader@example.test")!;
  account = { id: stored.id, email: stored.email, displayName: stored.displayName, emailVerified: true };
});

describe.each(["indexeddb", "sqlite"] as StorageKind[])("on the %s store", (kind) => {
  const makeStore = storeMaker(kind, clock, harness);

  async function devices(count: number): Promise<SimulatedDevice[]> {
    const list: SimulatedDevice[] = [];
    for (let index = 0; index < count; index += 1) {
      const device = new SimulatedDevice(`device ${index}`, await makeStore(`script-${index}`), account, clock);
      await device.library.refresh();
      list.push(device);
    }
    return list;
  }

  const stamp = () => nowIso(clock);
  const edit = (device: SimulatedDevice, id: string, title: string) => {
    const book = device.library.getSnapshot().books.find((entry) => entry.id === id)!;
    return device.library.putBook({ ...book, title, updatedAt: stamp() });
  };
  /** Each shelf of the device as its id, its name and the ids of its books. */
  const shelvesWithBooks = async (device: SimulatedDevice) => {
    const { books, shelves } = await contentsOf(device);
    return shelves.map((shelf) => [shelf.id, shelf.name, books.filter((book) => book.shelfIds.includes(shelf.id)).map((book) => book.id)]);
  };
  const titleOn = async (device: SimulatedDevice, id: string) => (await device.repository.getBook(id))?.title ?? "gone";
  const passAll = async (list: SimulatedDevice[], rounds = 2) => {
    for (let round = 0; round < rounds; round += 1) for (const device of list) expect(await device.pass()).toBeUndefined();
  };
  /** Resolves once the device runs no pass. */
  const idle = (device: SimulatedDevice) =>
    new Promise<void>((resolve) => {
      const unsubscribe = device.sync.subscribe(() => {
        if (device.sync.getSnapshot().syncing) return;
        unsubscribe();
        resolve();
      });
      if (!device.sync.getSnapshot().syncing) {
        unsubscribe();
        resolve();
      }
    });
  const seedShelvedBook = async (device: SimulatedDevice) => {
    await device.library.putShelf(makeShelf({ id: "shelf-s", name: "Summer", updatedAt: stamp() }));
    await device.library.putBook(makeBook({ id: "book-x", title: "Original", shelfIds: ["shelf-s"], updatedAt: stamp() }));
  };

  test("a shelf deleted and a book edited on one device: the other device takes the edit, and both keep it", async () => {
    const [a, b] = await devices(2);
    await seedShelvedBook(a);
    await passAll([a, b], 1);

    await a.library.deleteShelf("shelf-s");
    await a.pass();
    await edit(a, "book-x", "Edited on A");
    await a.pass();
    // B's answer holds the shelf deletion, then the newer edit of the book.
    await b.pass();
    await passAll([a, b]);

    expect([await titleOn(a, "book-x"), await titleOn(b, "book-x")]).toEqual(["Edited on A", "Edited on A"]);
    expect(await contentsOf(b)).toEqual(await contentsOf(a));
  });

  test("a pulled shelf deletion does not outrank an edit another device made later but has not synced yet", async () => {
    const [a, b, c] = await devices(3);
    await a.library.putShelf(makeShelf({ id: "shelf-s", name: "Summer", updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", updatedAt: stamp() }));
    await passAll([a, b, c], 1);
    const onShelf = b.library.getSnapshot().books.find((book) => book.id === "book-x")!;
    await b.library.putBook({ ...onShelf, shelfIds: ["shelf-s"], updatedAt: stamp() });
    await b.pass();
    await c.pass();

    // A deletes the shelf without having seen B shelve the book; C edits the book and keeps it unsynced.
    await a.library.deleteShelf("shelf-s");
    await a.pass();
    await edit(c, "book-x", "Edited on C");
    await b.pass();
    await b.pass();
    await passAll([c, a, b]);

    for (const device of [a, b, c]) expect(await titleOn(device, "book-x")).toBe("Edited on C");
  });

  test("a book deleted after its shelf stays deleted on the device that pulls both", async () => {
    const [a, b] = await devices(2);
    await seedShelvedBook(a);
    await passAll([a, b], 1);

    await a.library.deleteShelf("shelf-s");
    await a.pass();
    await a.library.deleteBook("book-x");
    await a.pass();
    await b.pass();
    await passAll([a, b]);

    expect([await titleOn(a, "book-x"), await titleOn(b, "book-x")]).toEqual(["gone", "gone"]);
  });

  test.each([
    { onA: "an edit", settled: ["On A", "On B"] },
    { onA: "a deletion", settled: ["gone"] },
  ])("two versions of a book under one stamp ($onA on A, an edit on B) settle on one on every device", async ({ onA, settled }) => {
    const [a, b] = await devices(2);
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", updatedAt: stamp() }));
    await passAll([a, b], 1);

    const original = b.library.getSnapshot().books.find((book) => book.id === "book-x")!;
    let sameStamp = stamp();
    if (onA === "an edit") await a.library.putBook({ ...original, title: "On A", updatedAt: sameStamp });
    else {
      await a.library.deleteBook("book-x");
      sameStamp = (await a.repository.listTombstones())[0].deletedAt;
    }
    await b.library.putBook({ ...original, title: "On B", updatedAt: sameStamp });
    await passAll([a, b, a, b]);

    const titles = [await titleOn(a, "book-x"), await titleOn(b, "book-x")];
    expect(titles[0]).toBe(titles[1]);
    expect(settled).toContain(titles[0]);
    expect(await contentsOf(b)).toEqual(await contentsOf(a));
  });

  test("a book that still names a shelf deleted elsewhere counts on no shelf and loses the id at its next edit", async () => {
    const [a, b] = await devices(2);
    await seedShelvedBook(a);
    await passAll([a, b], 1);
    await a.library.deleteShelf("shelf-s");
    await a.pass();
    // A's own deletion restamped its copy, which wins; a book B made on the shelf meanwhile keeps the id.
    await b.library.putBook(makeBook({ id: "book-y", title: "Made on B", shelfIds: ["shelf-s"], updatedAt: stamp() }));
    await b.pass();
    expect((await b.repository.getBook("book-y"))!.shelfIds).toEqual(["shelf-s"]);

    await edit(b, "book-y", "Edited on B");
    expect((await b.repository.getBook("book-y"))!.shelfIds).toEqual([]);
    await passAll([a, b]);
    expect(await contentsOf(b)).toEqual(await contentsOf(a));
  });

  test("a book deleted while the request is in flight is not brought back by an older edit in the answer", async () => {
    const [a, b] = await devices(2);
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", updatedAt: stamp() }));
    await passAll([a, b], 1);
    await edit(b, "book-x", "Edited on B");
    await b.pass();

    a.duringRequest = () => a.library.deleteBook("book-x");
    await a.pass();
    expect(await titleOn(a, "book-x")).toBe("gone");
    await passAll([a, b]);

    expect([await titleOn(a, "book-x"), await titleOn(b, "book-x")]).toEqual(["gone", "gone"]);
  });

  // The shelf made last is kept, whichever id is smaller, so both orders are run.
  test.each([
    ["the later made having the larger id", "shelf-a", "shelf-b"],
    ["the later made having the smaller id", "shelf-b", "shelf-a"],
  ])("same-name shelves made on two devices before signing in meet in the one made last, %s", async (_case, firstId, secondId) => {
    const [a, b] = await devices(2);
    const favourites = (id: string): Shelf => makeShelf({ id, name: "Favourites", kind: "manual", createdAt: stamp(), updatedAt: stamp() });
    const shelved = (id: string, shelfId: string): Book => makeBook({ id, title: id, shelfIds: [shelfId], updatedAt: stamp() });
    await a.library.putShelf(favourites(firstId));
    await a.library.putBook(shelved("book-of-a", firstId));
    await b.library.putShelf(favourites(secondId));
    await b.library.putBook(shelved("book-of-b", secondId));

    await a.pass();
    await b.pass();
    await passAll([a, b], 3);

    for (const device of [a, b]) {
      const { books, shelves } = await contentsOf(device);
      expect(shelves.map((shelf) => [shelf.id, shelf.name])).toEqual([[secondId, "Favourites"]]);
      expect(books.map((book) => [book.id, book.shelfIds])).toEqual([
        ["book-of-a", [secondId]],
        ["book-of-b", [secondId]],
      ]);
    }
  });

  test("books moved by a same-name merge do not outrank an edit or a deletion made elsewhere before it", async () => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", shelfIds: ["shelf-a"], updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-y", title: "Doomed", shelfIds: ["shelf-a"], updatedAt: stamp() }));
    await a.pass();
    await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    // A edits one book and deletes the other before B, whose shelf is kept, meets the clash and moves both.
    await edit(a, "book-x", "Edited on A");
    await a.library.deleteBook("book-y");
    await b.pass();
    await passAll([a, b], 3);

    for (const device of [a, b]) {
      const { books, shelves } = await contentsOf(device);
      expect(shelves.map((shelf) => [shelf.id, shelf.name])).toEqual([["shelf-b", "Later"]]);
      expect(books.map((book) => [book.id, book.title, book.shelfIds])).toEqual([["book-x", "Edited on A", ["shelf-b"]]]);
    }
  });

  test("a shelf deleted and made again under its name keeps its books when the other device still holds the old one", async () => {
    const [a, b] = await devices(2);
    // The old shelf has the smaller id, so an id alone would keep it.
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", updatedAt: stamp() }));
    await passAll([a, b], 1);

    await a.library.deleteShelf("shelf-a");
    await a.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    const book = a.library.getSnapshot().books.find((entry) => entry.id === "book-x")!;
    await a.library.putBook({ ...book, shelfIds: ["shelf-b"], updatedAt: stamp() });
    await a.pass();
    await b.pass();
    await passAll([a, b]);

    for (const device of [a, b]) {
      const { books, shelves } = await contentsOf(device);
      expect(shelves.map((shelf) => [shelf.id, shelf.name])).toEqual([["shelf-b", "Later"]]);
      expect(books.map((entry) => [entry.id, entry.shelfIds])).toEqual([["book-x", ["shelf-b"]]]);
    }
  });

  test("a kept shelf deleted by a device that had not seen the merge gives the given-up shelf back with its books", async () => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", title: "On A's shelf", shelfIds: ["shelf-a"], updatedAt: stamp() }));
    // B's shelf is made later, so it is the one kept; B sends it before it hears of A's.
    await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await b.pass();
    await a.pass();
    await b.library.deleteShelf("shelf-b");
    await passAll([b, a], 3);

    for (const device of [a, b]) {
      const { books, shelves } = await contentsOf(device);
      expect(shelves.map((shelf) => [shelf.id, shelf.name])).toEqual([["shelf-a", "Later"]]);
      expect(books.map((book) => [book.id, book.shelfIds])).toEqual([["book-x", ["shelf-a"]]]);
    }
  });

  test.each([{ deletedBeforeAMerges: false }, { deletedBeforeAMerges: true }])(
    "a kept shelf deleted by a device that had merged it too takes the given-up shelf with it on every device (%o)",
    async ({ deletedBeforeAMerges }) => {
      const [a, b] = await devices(2);
      await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
      await a.pass();
      await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
      // Both devices merge "Later" into B's shelf, A after B: after B's reader deleted it, or before.
      await b.pass();
      if (deletedBeforeAMerges) await b.library.deleteShelf("shelf-b");
      await a.pass();
      if (!deletedBeforeAMerges) {
        await passAll([a, b], 1);
        await b.library.deleteShelf("shelf-b");
      }
      await passAll([b, a], 3);

      for (const device of [a, b]) expect((await contentsOf(device)).shelves).toEqual([]);
    },
  );

  test.each([
    {
      bSawTheMerge: false,
      expected: [
        ["shelf-a", "Later", ["book-x"]],
        ["shelf-b", "Soon", []],
      ],
    },
    { bSawTheMerge: true, expected: [["shelf-b", "Soon", ["book-x"]]] },
  ])(
    "a kept shelf renamed by a device that had seen the merge ($bSawTheMerge) takes the given-up shelf's books along, else they keep its name",
    async ({ bSawTheMerge, expected }) => {
      const [a, b] = await devices(2);
      await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
      await a.library.putBook(makeBook({ id: "book-x", shelfIds: ["shelf-a"], updatedAt: stamp() }));
      if (bSawTheMerge) await a.pass();
      // B's shelf is made later, so it is the one kept; when B has heard of A's, both devices merge them.
      await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
      await b.pass();
      await a.pass();
      const kept = b.library.getSnapshot().shelves.find((shelf) => shelf.id === "shelf-b")!;
      await b.library.putShelf({ ...kept, name: "Soon", updatedAt: stamp() });
      await passAll([b, a], 3);

      for (const device of [a, b]) {
        expect(await shelvesWithBooks(device)).toEqual(expected);
      }
    },
  );

  test("a kept shelf renamed on the device that merged it, then again elsewhere, keeps the given-up shelf's books under the last name", async () => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", shelfIds: ["shelf-a"], updatedAt: stamp() }));
    await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Later", createdAt: stamp(), updatedAt: stamp() }));
    await b.pass();
    // A merges its shelf into B's and sends the deletion of its own before B hears of it: B never merges.
    await a.pass();
    await a.pass();
    await b.pass();
    const rename = async (device: SimulatedDevice, name: string) => {
      const kept = device.library.getSnapshot().shelves.find((shelf) => shelf.id === "shelf-b")!;
      await device.library.putShelf({ ...kept, name, updatedAt: stamp() });
    };
    // A's reader renames the one shelf they see; B's renames it again once A's rename is in.
    await rename(a, "Soon");
    await passAll([a, b], 1);
    await rename(b, "Someday");
    await passAll([b, a], 3);

    for (const device of [a, b]) {
      expect(await shelvesWithBooks(device)).toEqual([["shelf-b", "Someday", ["book-x"]]]);
    }
  });

  const renameToLater = async (device: SimulatedDevice) => {
    const mine = device.library.getSnapshot().shelves.find((shelf) => shelf.id === "shelf-a")!;
    await device.library.putShelf({ ...mine, name: "Later", updatedAt: stamp() });
  };
  test.each([
    {
      // B makes a "Favourites" of its own, then hears of A's under its old name and merges the two.
      case: "a shelf renamed before another device merged its old version under the old name keeps its new name and its books",
      steps: async (a: SimulatedDevice, b: SimulatedDevice) => {
        await a.library.putBook(makeBook({ id: "book-x", shelfIds: ["shelf-a"], updatedAt: stamp() }));
        await a.pass();
        await renameToLater(a);
        await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Favourites", createdAt: stamp(), updatedAt: stamp() }));
        await passAll([b], 2);
      },
    },
    {
      // B hears of A's shelf before its book: the merge finds no book, and the book follows it afterwards.
      case: "a book that reached the merging device after the merge goes back with its shelf when that shelf is renamed elsewhere",
      steps: async (a: SimulatedDevice, b: SimulatedDevice) => {
        await a.pass();
        await a.library.putBook(makeBook({ id: "book-x", shelfIds: ["shelf-a"], updatedAt: stamp() }));
        await a.pass();
        await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Favourites", createdAt: stamp(), updatedAt: stamp() }));
        await b.pass();
        await renameToLater(a);
      },
    },
  ])("$case", async ({ steps }) => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Favourites", createdAt: stamp(), updatedAt: stamp() }));
    await steps(a, b);
    await passAll([a, b], 3);

    for (const device of [a, b]) {
      expect(await shelvesWithBooks(device)).toEqual([
        ["shelf-a", "Later", ["book-x"]],
        ["shelf-b", "Favourites", []],
      ]);
    }
  });

  test("a given-up shelf deleted by its own device stays gone when that device later deletes the kept shelf too", async () => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-a", name: "Favourites", createdAt: stamp(), updatedAt: stamp() }));
    await a.pass();
    await a.library.deleteShelf("shelf-a");
    // B merges A's shelf into its own before hearing of the deletion, then hears of it in a pass of its own.
    await b.library.putShelf(makeShelf({ id: "shelf-b", name: "Favourites", createdAt: stamp(), updatedAt: stamp() }));
    await passAll([b], 2);
    await passAll([a, b], 1);
    await a.library.deleteShelf("shelf-b");
    await passAll([a, b], 3);

    for (const device of [a, b]) expect((await contentsOf(device)).shelves).toEqual([]);
  });

  test("a smart shelf meeting a manual shelf of its name takes a counted name on both devices", async () => {
    const [a, b] = await devices(2);
    await a.library.putShelf(makeShelf({ id: "shelf-m", name: "Favourites", kind: "manual", createdAt: stamp(), updatedAt: stamp() }));
    await a.library.putBook(makeBook({ id: "book-x", shelfIds: ["shelf-m"], updatedAt: stamp() }));
    const rules = [{ id: "rule", field: "title", operator: "contains", value: "a" }];
    await b.library.putShelf(
      makeShelf({
        id: "shelf-s",
        name: "Favourites",
        kind: "smart",
        match: "all",
        ruleGroups: [{ id: "group", match: "all", rules }],
        createdAt: stamp(),
        updatedAt: stamp(),
      }),
    );
    await a.pass();
    await b.pass();
    await passAll([a, b], 3);

    for (const device of [a, b]) {
      const { books, shelves } = await contentsOf(device);
      expect(shelves.map((shelf) => [shelf.id, shelf.kind, shelf.name])).toEqual([
        ["shelf-m", "manual", "Favourites"],
        ["shelf-s", "smart", "Favourites (2)"],
      ]);
      expect(books.map((book) => [book.id, book.shelfIds])).toEqual([["book-x", ["shelf-m"]]]);
    }
  });

  test("a failed account deletion leaves the pass it stopped to run, so an edit made meanwhile reaches the other device", async () => {
    const [a, b] = await devices(2);
    await a.library.putBook(makeBook({ id: "book-x", title: "Original", updatedAt: stamp() }));
    await passAll([a, b], 1);
    const held = context.server.holdNext("/sync");
    const running = a.pass();
    await held.arrived;
    await edit(a, "book-x", "Edited during the pass");
    await a.sync.runSync();

    const flow: AccountFlowContext = {
      account,
      repository: a.repository,
      runSync: a.sync.runSync,
      confirm: () => true,
      forgetAccount: () => undefined,
      refreshLibrary: async () => undefined,
    };
    const deleting = handleDeleteAccount(flow, "not the password");
    held.release();
    await expect(deleting).rejects.toThrow("Password is incorrect.");
    expect(await running).toBeUndefined();
    await idle(a);
    await b.pass();

    expect(await titleOn(b, "book-x")).toBe("Edited during the pass");
    expect(a.sync.getSnapshot().syncError).toBeUndefined();
  });

  test("an answer applied twice and a store failure in the middle of a pass still converge", async () => {
    const [a, b] = await devices(2);
    await seedShelvedBook(a);
    await a.library.putBook(makeBook({ id: "book-z", title: "Second", updatedAt: stamp() }));
    await a.pass();

    await b.pass();
    const cursor = await b.cursor();
    await b.repository.setMeta(syncCursorKey(account.id), "0");
    await b.pass();
    expect(await b.cursor()).toBe(cursor);

    await edit(a, "book-x", "Edited on A");
    await a.library.deleteBook("book-z");
    await a.pass();
    // The store refuses the second write: the first pulled change is stored, the rest is not.
    b.failWriteAfter = 2;
    expect(await b.pass()).toBeInstanceOf(Error);
    expect(await b.cursor()).toBe(cursor);
    await passAll([a, b]);

    expect(await titleOn(b, "book-x")).toBe("Edited on A");
    expect(await titleOn(b, "book-z")).toBe("gone");
    expect(await contentsOf(b)).toEqual(await contentsOf(a));
  });
});
