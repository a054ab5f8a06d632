// Generated sync scenarios: three devices on one store kind make random edits, creations, deletions,
// shelvings and shelf deletions, and run passes against the stand-in account server, some with a
// write landing while the request is in flight, a repeated answer, a server error or a store failure
// mid-pass. After three quiet rounds every device must hold the same books and shelves, each book the
// newest write made to it, and no book that was deleted after its last write.
// LEAFMARK_SYNC_SCENARIOS raises the number of scenarios per store, LEAFMARK_SYNC_SEED moves the seeds.
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import type { LibraryRepository, StorageKind } from "../data/store/libraryRepository";
import type { Book, Shelf } from "../data/records/records";
import { nowIso } from "../data/records/clock";
import { syncCursorKey } from "../data/server/syncPass";
import type { UserAccount } from "../data/server/apiEndpoints";
import { harnessAvailable, HARNESS_PATH, startHarness, type RunningHarness } from "./hostHarness";
import { signInVerified, useStandInServer } from "./standInServer.vitest";
import { contentsOf, SimulatedDevice, steppingClock, storeMaker } from "./syncDevices";
import { seeded } from "./seeded";

const scenarioCount = Number(process.env.LEAFMARK_SYNC_SCENARIOS ?? 100);
const firstSeed = Number(process.env.LEAFMARK_SYNC_SEED ?? 1);
const deviceCount = 3;
const quietRounds = 3;

let context: { server: import("./standInServer.mjs").StandInServer };

type Write = { time: string; deleted: true } | { time: string; deleted: false; title: string; shelfIds: string[]; name?: string };

/** Every write made anywhere, by record, as it was stored where it was made. */
class History {
  readonly books = new Map<string, Write[]>();
  readonly shelves = new Map<string, Write[]>();

  static newest(writes: Write[]): Write {
    return writes.reduce((newest, write) => (Date.parse(write.time) > Date.parse(newest.time) ? write : newest));
  }

  add(kind: "books" | "shelves", id: string, write: Write): void {
    const list = this[kind].get(id) ?? [];
    list.push(write);
    this[kind].set(id, list);
  }
}

/** The stand-in's change counter: it moves whenever a pass stores something new. */
const serverSequence = () => (context.server.store as unknown as { sequence: number }).sequence;

const sortedIds = (ids: readonly string[]) => [...ids].sort();

async function runScenario(seed: number, makeStore: (name: string) => Promise<LibraryRepository>, clock: ReturnType<typeof steppingClock>) {
  const random = seeded(seed);
  const log: string[] = [];
  const history = new History();
  context.server.reset();
  localStorage.clear();
  await signInVerified(context.server, "reader@example.test");
  const stored = context.server.store.accountByEmail("reader@example.test")!;
  const account: UserAccount = { id: stored.id, email: stored.email, displayName: stored.displayName, emailVerified: true };
  const devices: SimulatedDevice[] = [];
  for (let index = 0; index < deviceCount; index += 1) {
    const device = new SimulatedDevice(`device ${index}`, await makeStore(`d${index}`), account, clock);
    await device.library.refresh();
    devices.push(device);
  }
  let serial = 0;

  const recordBook = async (device: SimulatedDevice, id: string) => {
    const book = await device.repository.getBook(id);
    if (book) history.add("books", id, { time: book.updatedAt, deleted: false, title: book.title, shelfIds: sortedIds(book.shelfIds ?? []) });
  };

  // Local writes, each through the page's library state as a view would make it.
  const writes = {
    async createBook(device: SimulatedDevice) {
      serial += 1;
      const manual = device.library.getSnapshot().shelves.filter((shelf) => shelf.kind !== "smart");
      const time = nowIso(clock);
      const shelfIds = manual.filter(() => random.chance(0.4)).map((shelf) => shelf.id);
      const book = { id: `book-${serial}`, title: `created ${serial}`, author: "An Author", additionalAuthors: [], status: "not_started", tags: [], readDates: [], shelfIds, createdAt: time, updatedAt: time } as Book;
      await device.library.putBook(book);
      await recordBook(device, book.id);
      log.push(`${device.name} creates ${book.id} on [${shelfIds}]`);
    },
    async editBook(device: SimulatedDevice) {
      const book = random.pick(device.library.getSnapshot().books);
      if (!book) return writes.createBook(device);
      serial += 1;
      const shelf = random.pick(device.library.getSnapshot().shelves);
      let shelfIds = [...(book.shelfIds ?? [])];
      if (shelf && random.chance(0.5)) shelfIds = shelfIds.includes(shelf.id) ? shelfIds.filter((id) => id !== shelf.id) : [...shelfIds, shelf.id];
      await device.library.putBook({ ...book, title: `edit ${serial}`, shelfIds, updatedAt: nowIso(clock) });
      await recordBook(device, book.id);
      log.push(`${device.name} edits ${book.id} to "edit ${serial}" on [${shelfIds}]`);
    },
    async deleteBook(device: SimulatedDevice) {
      const book = random.pick(device.library.getSnapshot().books);
      if (!book) return;
      await device.library.deleteBook(book.id);
      const tombstone = (await device.repository.listTombstones()).find((entry) => entry.id === book.id)!;
      history.add("books", book.id, { time: tombstone.deletedAt, deleted: true });
      log.push(`${device.name} deletes ${book.id}`);
    },
    async createShelf(device: SimulatedDevice) {
      serial += 1;
      const time = nowIso(clock);
      const shelf: Shelf = { id: `shelf-${serial}`, name: `Shelf ${serial}`, kind: "manual", order: serial, createdAt: time, updatedAt: time };
      await device.library.putShelf(shelf);
      history.add("shelves", shelf.id, { time, deleted: false, title: shelf.name, shelfIds: [] });
      log.push(`${device.name} creates ${shelf.id}`);
    },
    async renameShelf(device: SimulatedDevice) {
      const shelf = random.pick(device.library.getSnapshot().shelves);
      if (!shelf) return writes.createShelf(device);
      serial += 1;
      const time = nowIso(clock);
      await device.library.putShelf({ ...shelf, name: `Shelf ${serial}`, updatedAt: time });
      history.add("shelves", shelf.id, { time, deleted: false, title: `Shelf ${serial}`, shelfIds: [] });
      log.push(`${device.name} renames ${shelf.id} to "Shelf ${serial}"`);
    },
    async deleteShelf(device: SimulatedDevice) {
      const shelf = random.pick(device.library.getSnapshot().shelves);
      if (!shelf) return;
      const holders = (await device.repository.listBooks()).filter((book) => book.shelfIds?.includes(shelf.id));
      await device.library.deleteShelf(shelf.id);
      for (const book of holders) await recordBook(device, book.id);
      const tombstone = (await device.repository.listShelfTombstones()).find((entry) => entry.id === shelf.id)!;
      history.add("shelves", shelf.id, { time: tombstone.deletedAt, deleted: true });
      log.push(`${device.name} deletes ${shelf.id}, restamping [${holders.map((book) => book.id)}]`);
    },
  };
  const bookWrites = [writes.createBook, writes.editBook, writes.editBook, writes.deleteBook];
  const allWrites = [...bookWrites, writes.editBook, writes.createShelf, writes.renameShelf, writes.deleteShelf];

  const steps = 6 + random.below(12);
  for (let step = 0; step < steps; step += 1) {
    const device = random.pick(devices)!;
    const roll = random.below(100);
    if (roll < 45) {
      await random.pick(allWrites)!(device);
    } else if (roll < 75) {
      log.push(`${device.name} passes`);
      await device.pass();
    } else if (roll < 85) {
      // A reader's edit lands while the request is in flight: the pass must not undo it.
      const write = random.pick(bookWrites)!;
      device.duringRequest = () => write(device);
      log.push(`${device.name} passes with a write in flight:`);
      await device.pass();
      device.duringRequest = undefined;
    } else if (roll < 91) {
      // The same answer twice, as after a pass whose cursor was not kept.
      const cursor = await device.cursor();
      log.push(`${device.name} passes, then is answered the same again`);
      await device.pass();
      if (cursor !== undefined) await device.repository.setMeta(syncCursorKey(account.id), cursor);
      await device.pass();
    } else if (roll < 95) {
      context.server.answerNext("/sync", { status: 500, body: { error: "The cloud is resting." } });
      log.push(`${device.name} passes into a server error`);
      await device.pass();
    } else {
      device.failWriteAfter = 1 + random.below(4);
      log.push(`${device.name} passes, its store failing at write ${device.failWriteAfter}`);
      await device.pass();
      device.failWriteAfter = undefined;
    }
  }

  // Quiet rounds until one changes nothing on the server (every device then holds all it has).
  let quiet = false;
  for (let round = 0; round < quietRounds && !quiet; round += 1) {
    const before = serverSequence();
    for (const device of devices) {
      const failure = await device.pass();
      if (failure) return { seed, log, problems: [`${device.name} failed a quiet pass: ${String(failure)}`] };
    }
    quiet = round > 0 && serverSequence() === before;
  }
  if (!quiet) return { seed, log, problems: [`still changing after ${quietRounds} quiet rounds`] };
  return { seed, log, problems: await checkOutcome(devices, history) };
}

async function checkOutcome(devices: SimulatedDevice[], history: History): Promise<string[]> {
  const problems: string[] = [];
  const contents = await Promise.all(devices.map(contentsOf));
  for (let index = 1; index < contents.length; index += 1) {
    if (JSON.stringify(contents[index]) !== JSON.stringify(contents[0])) problems.push(`${devices[index].name} differs from ${devices[0].name}`);
  }
  const shelfIds = new Set(contents[0].shelves.map((shelf) => shelf.id));
  for (const [id, writes] of history.shelves) {
    const newest = History.newest(writes);
    const shelf = contents[0].shelves.find((entry) => entry.id === id);
    if (newest.deleted && shelf) problems.push(`${id} was deleted last but is still there`);
    if (!newest.deleted && shelf?.name !== newest.title) problems.push(`${id} is "${shelf?.name}", not its newest name "${newest.title}"`);
  }
  for (const [index, { books }] of contents.entries()) {
    for (const [id, writes] of history.books) {
      const newest = History.newest(writes);
      const book = books.find((entry) => entry.id === id);
      const where = devices[index].name;
      if (newest.deleted) {
        if (book) problems.push(`${where}: ${id} was deleted after its last write but is back as "${book.title}"`);
        continue;
      }
      if (!book) {
        problems.push(`${where}: ${id} is gone, though its newest write is "${newest.title}"`);
        continue;
      }
      const present = (ids: readonly string[]) => sortedIds(ids.filter((shelfId) => shelfIds.has(shelfId))).join(",");
      if (book.title !== newest.title || book.updatedAt !== newest.time || present(book.shelfIds ?? []) !== present(newest.shelfIds)) {
        problems.push(`${where}: ${id} holds "${book.title}" on [${present(book.shelfIds ?? [])}] at ${book.updatedAt}, not the newest write "${newest.title}" on [${present(newest.shelfIds)}] at ${newest.time}`);
      }
    }
  }
  return problems;
}

/** The suite for one store kind; the calling test file runs in the jsdom environment. */
export function generatedScenarioSuite(kind: StorageKind): void {
  context = useStandInServer();
  let harness: RunningHarness | undefined;
  if (kind === "sqlite") {
    beforeAll(() => {
      if (!harnessAvailable()) throw new Error(`The host's bridge harness is missing at ${HARNESS_PATH}: build the host first (scripts/build.sh).`);
      harness = startHarness();
    });
    afterAll(() => harness?.stop());
  }
  describe(`generated scenarios on the ${kind} store`, () => {
    test(`${scenarioCount} scenarios of ${deviceCount} devices converge with no lost write and no deleted book back`, async () => {
      const clock = steppingClock();
      const makeStore = storeMaker(kind, clock, () => harness);
      vi.spyOn(console, "warn").mockImplementation(() => undefined);
      const failures: string[] = [];
      for (let seed = firstSeed; seed < firstSeed + scenarioCount && failures.length === 0; seed += 1) {
        const outcome = await runScenario(seed, makeStore, clock);
        if (outcome.problems.length > 0) failures.push(`seed ${seed}:\n  ${outcome.problems.join("\n  ")}\nsteps:\n  ${outcome.log.join("\n  ")}`);
      }
      expect(failures).toEqual([]);
    }, 1_800_000);
  });
}
