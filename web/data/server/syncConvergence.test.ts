// @vitest-environment jsdom
// Short scripted runs of devices against the stand-in, on both stores: pulled shelf deletions, shelves
// of the same name made on two devices, repeated answers and failures in the middle of a pass.
import type { StorageKind } from "../store/libraryRepository";
import type { Book, Shelf } from "../records/records";
import { nowIso } from "../records/clock";
import type { UserAccount } from "./apiEndpoints";
import { syncCursorKey } from "./syncPass";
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
  const titleOn = async (device: SimulatedDevice, id: string) => (await device.repository.getBook(id))?.title ?? "gone";
  const passAll = async (list: SimulatedDevice[], rounds = 2) => {
    for (let round = 0; round < rounds; round += 1) for (const device of list) expect(await device.pass()).toBeUndefined();
  };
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

  // Which device's shelf is kept depends only on the ids, so both orders are run.
  test.each([
    ["the shelf that reached the server first", "shelf-a", "shelf-b"],
    ["the shelf that reached the server second", "shelf-b", "shelf-a"],
  ])("same-name shelves made on two devices before signing in meet in one, %s being kept", async (_case, firstId, secondId) => {
    const [a, b] = await devices(2);
    const favourites = (id: string): Shelf => makeShelf({ id, name: "Favourites", kind: "manual", updatedAt: stamp() });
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
      expect(shelves.map((shelf) => [shelf.id, shelf.name])).toEqual([["shelf-a", "Favourites"]]);
      expect(books.map((book) => [book.id, book.shelfIds])).toEqual([
        ["book-of-a", ["shelf-a"]],
        ["book-of-b", ["shelf-a"]],
      ]);
    }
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
