// Generated sync scenarios: two or three devices on one store kind (or on both) make random edits,
// creations, deletions, shelvings, moves between shelves and goal changes; they give shelves the same
// names independently (manual and smart), delete a shelf and make it again under its name, and run
// passes against the stand-in account server, some with a write landing while the request is in
// flight, a repeated answer, a server error or a store failure mid-pass. After quiet rounds every
// device must hold the same books, shelves and goals; each record is its newest write, or gone when
// that was a deletion; and a shelf a device made and did not delete is still there, or one of its
// name holds its books.
// LEAFMARK_SYNC_SCENARIOS sets the number of scenarios per store, LEAFMARK_SYNC_SEED the first seed.
import { afterAll, beforeAll, describe, expect, test, vi } from "vitest";
import type { LibraryRepository, StorageKind } from "../data/store/libraryRepository";
import type { Book, Goal, Shelf } from "../data/records/records";
import { nowIso } from "../data/records/clock";
import { syncCursorKey } from "../data/server/syncPass";
import { ShelfMerges } from "../data/server/shelfMerges";
import type { UserAccount } from "../data/server/apiEndpoints";
import { harnessAvailable, HARNESS_PATH, startHarness, type RunningHarness } from "./hostHarness";
import { signInVerified, useStandInServer } from "./standInServer.vitest";
import { contentsOf, SimulatedDevice, steppingClock, storeMaker } from "./syncDevices";
import { seeded } from "./seeded";

const scenarioCount = Number(process.env.LEAFMARK_SYNC_SCENARIOS ?? 200);
const firstSeed = Number(process.env.LEAFMARK_SYNC_SEED ?? 1);
const deviceCount = 3;
const quietRounds = 5;

let context: { server: import("./standInServer.mjs").StandInServer };

type Write = { time: string; deleted: true } | { time: string; deleted: false; title: string; shelfIds: string[]; kind?: string };

/** Every write made anywhere, by record, as it was stored where it was made. */
class History {
  readonly books = new Map<string, Write[]>();
  readonly shelves = new Map<string, Write[]>();
  readonly goals = new Map<string, Write[]>();

  static newest(writes: Write[]): Write {
    return writes.reduce((newest, write) => (Date.parse(write.time) > Date.parse(newest.time) ? write : newest));
  }

  add(kind: "books" | "shelves" | "goals", id: string, write: Write): void {
    const list = this[kind].get(id) ?? [];
    list.push(write);
    this[kind].set(id, list);
  }
}

/** The stand-in's change counter: it moves whenever a pass stores something new. */
const serverSequence = () => (context.server.store as unknown as { sequence: number }).sequence;

const sortedIds = (ids: readonly string[]) => [...ids].sort();

/** Names that devices give their shelves independently, so shelves of one name meet in sync. */
const sharedShelfNames = ["Later", "Favourites"];

const isManual = (shelf: Shelf) => shelf.kind !== "smart";

function smartShelf(id: string, name: string, order: number, time: string): Shelf {
  const rules = [{ id: `${id}-rule`, field: "title", operator: "contains", value: "edit" }];
  return { id, name, kind: "smart", match: "all", ruleGroups: [{ id: `${id}-group`, match: "all", rules }], order, createdAt: time, updatedAt: time };
}

async function runScenario(seed: number, makeStores: StoreMakers, clock: ReturnType<typeof steppingClock>) {
  const random = seeded(seed);
  const log: string[] = [];
  const history = new History();
  context.server.reset();
  localStorage.clear();
  await signInVerified(context.server, "reader@example.test");
  const stored = context.server.store.accountByEmail("reader@example.test")!;
  const account: UserAccount = { id: stored.id, email: stored.email, displayName: stored.displayName, emailVerified: true };
  const devices: SimulatedDevice[] = [];
  const count = 2 + random.below(deviceCount - 1);
  for (let index = 0; index < count; index += 1) {
    const kind = makeStores.kindOf(index, random.chance(0.5));
    const device = new SimulatedDevice(`device ${index} (${kind})`, await makeStores[kind](`d${index}`), account, clock);
    await device.library.refresh();
    devices.push(device);
  }
  let serial = 0;

  const recordBook = async (device: SimulatedDevice, id: string) => {
    const book = await device.repository.getBook(id);
    if (book) history.add("books", id, { time: book.updatedAt, deleted: false, title: book.title, shelfIds: sortedIds(book.shelfIds ?? []) });
  };
  const manualShelves = (device: SimulatedDevice) => device.library.getSnapshot().shelves.filter(isManual);
  /** A shared name no shelf of this device holds yet (a reader cannot give two shelves one name), or a new one. */
  const freshName = async (device: SimulatedDevice) => {
    // The store's own list: after a failed pass the shown one can lack a shelf the pass stored.
    const taken = new Set((await device.repository.listShelves()).map((shelf) => shelf.name));
    const shared = sharedShelfNames.filter((name) => !taken.has(name));
    if (random.chance(0.6) && shared.length > 0) return random.pick(shared)!;
    serial += 1;
    return `Shelf ${serial}`;
  };
  const putNewShelf = async (device: SimulatedDevice, name: string, smart: boolean) => {
    serial += 1;
    const time = nowIso(clock);
    const id = `shelf-${serial}`;
    const shelf: Shelf = smart ? smartShelf(id, name, serial, time) : { id, name, kind: "manual", order: serial, createdAt: time, updatedAt: time };
    await device.library.putShelf(shelf);
    history.add("shelves", id, { time, deleted: false, title: name, shelfIds: [], kind: shelf.kind });
    return shelf;
  };
  /**
   * Shelves that a reader renamed or deleted together with the shelf they went into: from then on they
   * live on in that shelf, whoever changes it next.
   */
  const absorbed = new Map<string, string>();
  /** The shelves that this device's reader sees as `shelfId`: those met under one name here, and those absorbed into it. */
  const seenAsOne = async (device: SimulatedDevice, shelfId: string) => {
    const mergedHere = (await ShelfMerges.load(device.repository)).seenAsOne(shelfId);
    for (const id of mergedHere) absorbed.set(id, shelfId);
    const found = new Set(mergedHere);
    for (let grew = true; grew; ) {
      grew = false;
      for (const [id, into] of absorbed) {
        if (id === shelfId || found.has(id) || (into !== shelfId && !found.has(into))) continue;
        found.add(id);
        grew = true;
      }
    }
    return [...found];
  };
  const reshelve = async (device: SimulatedDevice, book: Book, shelfIds: string[], verb: string) => {
    serial += 1;
    await device.library.putBook({ ...book, title: `${verb} ${serial}`, shelfIds, updatedAt: nowIso(clock) });
    await recordBook(device, book.id);
    log.push(`${device.name} ${verb}s ${book.id} to "${verb} ${serial}" on [${shelfIds}]`);
  };

  // Local writes, each through the page's library state as a view would make it.
  const writes = {
    async createBook(device: SimulatedDevice) {
      serial += 1;
      const time = nowIso(clock);
      const shelfIds = manualShelves(device)
        .filter(() => random.chance(0.4))
        .map((shelf) => shelf.id);
      const book = {
        id: `book-${serial}`,
        title: `created ${serial}`,
        author: "An Author",
        additionalAuthors: [],
        status: "not_started",
        tags: [],
        readDates: [],
        shelfIds,
        createdAt: time,
        updatedAt: time,
      } as Book;
      await device.library.putBook(book);
      await recordBook(device, book.id);
      log.push(`${device.name} creates ${book.id} on [${shelfIds}]`);
    },
    async editBook(device: SimulatedDevice) {
      const book = random.pick(device.library.getSnapshot().books);
      if (!book) return writes.createBook(device);
      const shelf = random.pick(manualShelves(device));
      let shelfIds = [...(book.shelfIds ?? [])];
      if (shelf && random.chance(0.5)) shelfIds = shelfIds.includes(shelf.id) ? shelfIds.filter((id) => id !== shelf.id) : [...shelfIds, shelf.id];
      await reshelve(device, book, shelfIds, "edit");
    },
    /** Moves a shelved book from one of its shelves to another one. */
    async moveBook(device: SimulatedDevice) {
      const shelves = manualShelves(device);
      const book = random.pick(device.library.getSnapshot().books.filter((entry) => shelves.some((shelf) => entry.shelfIds?.includes(shelf.id))));
      const from = book && random.pick(shelves.filter((shelf) => book.shelfIds.includes(shelf.id)));
      const to = random.pick(shelves.filter((shelf) => shelf !== from));
      if (!book || !from || !to) return writes.editBook(device);
      await reshelve(device, book, [...new Set(book.shelfIds.map((id) => (id === from.id ? to.id : id)))], "move");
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
      const shelf = await putNewShelf(device, await freshName(device), random.chance(0.3));
      log.push(`${device.name} creates ${shelf.kind} ${shelf.id} "${shelf.name}"`);
    },
    async renameShelf(device: SimulatedDevice) {
      const shelf = random.pick(device.library.getSnapshot().shelves);
      if (!shelf) return writes.createShelf(device);
      serial += 1;
      const time = nowIso(clock);
      const name = await freshName(device);
      await device.library.putShelf({ ...shelf, name, updatedAt: time });
      history.add("shelves", shelf.id, { time, deleted: false, title: name, shelfIds: [], kind: shelf.kind });
      // A shelf a reader deleted stays deleted, whatever it was seen as elsewhere.
      for (const id of await seenAsOne(device, shelf.id)) {
        const writes = history.shelves.get(id);
        if (writes && !History.newest(writes).deleted) history.add("shelves", id, { time, deleted: false, title: name, shelfIds: [], kind: shelf.kind });
      }
      log.push(`${device.name} renames ${shelf.id} to "${name}"`);
    },
    async deleteShelf(device: SimulatedDevice) {
      const shelf = random.pick(device.library.getSnapshot().shelves);
      if (!shelf) return undefined;
      const holders = (await device.repository.listBooks()).filter((book) => book.shelfIds?.includes(shelf.id));
      await device.library.deleteShelf(shelf.id);
      for (const book of holders) await recordBook(device, book.id);
      const tombstone = (await device.repository.listShelfTombstones()).find((entry) => entry.id === shelf.id)!;
      for (const id of [shelf.id, ...(await seenAsOne(device, shelf.id))]) history.add("shelves", id, { time: tombstone.deletedAt, deleted: true });
      log.push(`${device.name} deletes ${shelf.id}, restamping [${holders.map((book) => book.id)}]`);
      return { shelf, holders: holders.map((book) => book.id) };
    },
    /** Deletes a shelf and makes a new one of the same name, putting some of the old one's books on it. */
    async remakeShelf(device: SimulatedDevice) {
      const deleted = await writes.deleteShelf(device);
      if (!deleted) return writes.createShelf(device);
      const shelf = await putNewShelf(device, deleted.shelf.name, random.chance(0.25));
      log.push(`${device.name} makes ${shelf.kind} ${shelf.id} "${shelf.name}" again`);
      if (!isManual(shelf)) return undefined;
      for (const id of deleted.holders) {
        const book = device.library.getSnapshot().books.find((entry) => entry.id === id);
        if (book && random.chance(0.7)) await reshelve(device, book, [...book.shelfIds, shelf.id], "move");
      }
      return undefined;
    },
    async putGoal(device: SimulatedDevice) {
      serial += 1;
      const time = nowIso(clock);
      const existing = random.chance(0.5) ? random.pick(device.library.getSnapshot().goals) : undefined;
      const goal: Goal = existing
        ? { ...existing, name: `Goal ${serial}`, updatedAt: time }
        : {
            id: `goal-${serial}`,
            name: `Goal ${serial}`,
            metric: "books",
            target: 5,
            startDate: "2025-01-01",
            endDate: "2025-12-31",
            createdAt: time,
            updatedAt: time,
          };
      await device.library.putGoal(goal);
      history.add("goals", goal.id, { time, deleted: false, title: goal.name, shelfIds: [] });
      log.push(`${device.name} ${existing ? "edits" : "creates"} ${goal.id} "${goal.name}"`);
    },
    async deleteGoal(device: SimulatedDevice) {
      const goal = random.pick(device.library.getSnapshot().goals);
      if (!goal) return writes.putGoal(device);
      await device.library.deleteGoal(goal.id);
      const tombstone = (await device.repository.listGoalTombstones()).find((entry) => entry.id === goal.id)!;
      history.add("goals", goal.id, { time: tombstone.deletedAt, deleted: true });
      log.push(`${device.name} deletes ${goal.id}`);
    },
  };
  const bookWrites = [writes.createBook, writes.editBook, writes.editBook, writes.moveBook, writes.deleteBook];
  const allWrites = [
    ...bookWrites,
    writes.moveBook,
    writes.createShelf,
    writes.createShelf,
    writes.renameShelf,
    writes.deleteShelf,
    writes.remakeShelf,
    writes.putGoal,
    writes.deleteGoal,
  ];

  const steps = 8 + random.below(14);
  for (let step = 0; step < steps; step += 1) {
    const device = random.pick(devices)!;
    const roll = random.below(100);
    if (roll < 45) {
      const write = random.pick(allWrites)!;
      try {
        await write(device);
      } catch (error) {
        return { seed, log, problems: [`${device.name} could not make the write "${write.name}": ${String(error)}`] };
      }
    } else if (roll < 75) {
      log.push(`${device.name} passes`);
      await device.pass();
    } else if (roll < 85) {
      // A reader's edit lands while the request is in flight: the pass must not undo it.
      const write = random.pick(bookWrites)!;
      device.duringRequest = async () => void (await write(device));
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

  // Quiet rounds until one changes nothing, on the server nor on any device (a pass can change its
  // device's store without the server, and the next round pushes that).
  let quiet = false;
  const everything = async () => JSON.stringify(await Promise.all(devices.map(contentsOf)));
  for (let round = 0; round < quietRounds && !quiet; round += 1) {
    const before = { sequence: serverSequence(), contents: await everything() };
    for (const device of devices) {
      const failure = await device.pass();
      if (failure) return { seed, log, problems: [`${device.name} failed a quiet pass: ${String(failure)}`] };
    }
    quiet = round > 0 && serverSequence() === before.sequence && (await everything()) === before.contents;
  }
  if (!quiet) return { seed, log, problems: [`still changing after ${quietRounds} quiet rounds`] };
  return { seed, log, problems: await checkOutcome(devices, history) };
}

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

/** A smart shelf that met a shelf of its name elsewhere may carry a counted form of its name. */
const holdsName = (shelf: Shelf, name: string) => shelf.name === name || (!isManual(shelf) && new RegExp(`^${escaped(name)} \\(\\d+\\)$`).test(shelf.name));

async function checkOutcome(devices: SimulatedDevice[], history: History): Promise<string[]> {
  const problems: string[] = [];
  const contents = await Promise.all(devices.map(contentsOf));
  for (let index = 1; index < contents.length; index += 1) {
    if (JSON.stringify(contents[index]) !== JSON.stringify(contents[0])) problems.push(`${devices[index].name} differs from ${devices[0].name}`);
  }
  const shelves = new Map(contents[0].shelves.map((shelf) => [shelf.id, shelf]));
  const manualNames = new Set(contents[0].shelves.filter(isManual).map((shelf) => shelf.name));
  for (const [id, writes] of history.shelves) {
    const newest = History.newest(writes);
    const shelf = shelves.get(id);
    if (newest.deleted) {
      if (shelf) problems.push(`${id} was deleted last but is still there`);
    } else if (shelf) {
      if (!holdsName(shelf, newest.title) || shelf.kind !== newest.kind)
        problems.push(`${id} is ${shelf.kind} "${shelf.name}", not its newest ${newest.kind} "${newest.title}"`);
    } else if (newest.kind === "smart" || !manualNames.has(newest.title)) {
      problems.push(`${id} ("${newest.title}") is gone with no shelf of its name left`);
    }
  }
  // A book's shelves by name: a manual shelf met by one of its name lives on as that one.
  const nameOf = (shelfId: string): string | undefined => {
    const shelf = shelves.get(shelfId);
    if (shelf) return shelf.name;
    const writes = history.shelves.get(shelfId);
    const newest = writes && History.newest(writes);
    return newest && !newest.deleted ? newest.title : undefined;
  };
  const names = (ids: readonly string[], presentOnly: boolean) =>
    [
      ...new Set(
        ids
          .filter((id) => !presentOnly || shelves.has(id))
          .map(nameOf)
          .filter((name) => name !== undefined),
      ),
    ]
      .sort()
      .join(", ");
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
      const held = names(book.shelfIds ?? [], true);
      const meant = names(newest.shelfIds, false);
      if (book.title !== newest.title || Date.parse(book.updatedAt) < Date.parse(newest.time) || held !== meant) {
        problems.push(
          `${where}: ${id} holds "${book.title}" on [${held}] at ${book.updatedAt}, not the newest write "${newest.title}" on [${meant}] at ${newest.time}`,
        );
      }
    }
  }
  const goals = new Map(contents[0].goals.map((goal) => [goal.id, goal]));
  for (const [id, writes] of history.goals) {
    const newest = History.newest(writes);
    const goal = goals.get(id);
    if (newest.deleted ? goal : goal?.name !== newest.title)
      problems.push(`${id} is ${goal ? `"${goal.name}"` : "gone"}, not its newest write ${newest.deleted ? "(deleted)" : `"${newest.title}"`}`);
  }
  return problems;
}

/** Opens a device's store of either kind; `kindOf` says which kind a device of a run gets. */
type StoreMakers = Record<StorageKind, (name: string) => Promise<LibraryRepository>> & { kindOf(index: number, coin: boolean): StorageKind };

/** The suite for one store kind, or for devices of both kinds; the calling test file runs in the jsdom environment. */
export function generatedScenarioSuite(kind: StorageKind | "mixed"): void {
  context = useStandInServer();
  let harness: RunningHarness | undefined;
  if (kind !== "indexeddb") {
    beforeAll(() => {
      if (!harnessAvailable()) throw new Error(`The host's bridge harness is missing at ${HARNESS_PATH}: build the host first (scripts/build.sh).`);
      harness = startHarness();
    });
    afterAll(() => harness?.stop());
  }
  describe(`generated scenarios on the ${kind} store${kind === "mixed" ? "s" : ""}`, () => {
    test(`${scenarioCount} scenarios of 2–${deviceCount} devices converge with no lost write, no deleted record back and no made shelf gone`, async () => {
      const clock = steppingClock();
      const makeStores: StoreMakers = {
        sqlite: storeMaker("sqlite", clock, () => harness),
        indexeddb: storeMaker("indexeddb", clock),
        // Mixed runs have a device of each kind and a third of either.
        kindOf: (index, coin) => (kind !== "mixed" ? kind : index === 0 || (index > 1 && coin) ? "sqlite" : "indexeddb"),
      };
      vi.spyOn(console, "warn").mockImplementation(() => undefined);
      const failures: string[] = [];
      const failedSeeds: number[] = [];
      for (let seed = firstSeed; seed < firstSeed + scenarioCount; seed += 1) {
        const outcome = await runScenario(seed, makeStores, clock);
        if (outcome.problems.length === 0) continue;
        failedSeeds.push(seed);
        failures.push(`seed ${seed}:\n  ${outcome.problems.join("\n  ")}\nsteps:\n  ${outcome.log.join("\n  ")}`);
      }
      // Every seed runs, so a failure shows which scenarios it touches; the first few are shown in full.
      expect({ failedSeeds, first: failures.slice(0, 3) }).toEqual({ failedSeeds: [], first: [] });
    }, 1_800_000);
  });
}
