// Import apply, import undo and restore as the page runs them, where the store runs each in one
// transaction and the page takes the lists it leaves, against the same flow run plainly (its steps one
// after another, the page reading the library again after it), over random libraries, with a write of
// another tab (a second connection) asked for at a random moment. The other tab's write lands before or
// after the flow, never inside it, and is never lost; stored and page state match the plain run with the
// other write on the same side. The desktop store has no other tab: its second caller writes before or
// after the flow, which runs plainly there.
import { describe, expect, test } from "vitest";
import { bothStores } from "../test/bothStores";
import { quietBackupFlow } from "../test/backupFlowStub";
import { editedBook, generatedBook, generatedLibrary, generatedShelves, generator, renamedShelves, type Generator } from "../test/randomLibrary";
import { makeGoal, makeShelf } from "../test/fixtures";
import { storedRecords } from "../test/storedRecords";
import type { LibraryRepository } from "../data/store/libraryRepository";
import { LibraryStore } from "../data/store/libraryState";
import type { Book, Goal, Shelf } from "../data/records/records";
import { handleRestoreBackup, takeSafetyBackup } from "./backup/recoveryBackupFlows";
import { listRecoveryBackups, readRecoveryBackup, type RecoveryBackup } from "./backup/recoveryBackup";
import { confirmImport, type ImportFlowServices } from "./import/importApply";
import { handleUndoImport } from "./import/importUndo";
import { importHistoryIndexKey, listImportHistory, type ImportPlan, type RecordChange } from "./import/importHistory";
import { SqliteRepository, TABLE_STATEMENTS } from "../data/store/sqliteRepository";
import { load } from "../data/desktop/sql";
import type { LibraryLists } from "../data/records/libraryLists";

const now = "2026-05-02T08:00:00.000Z";
const clock = () => new Date(now);
const importTime = "2026-05-01T08:00:00.000Z";

type Flow = "import" | "undo" | "restore";

/** Ids whose IndexedDB key order differs from a naive one (case, accents, digits as text). */
const oddIds = ["B1", "b10", "b2", "É", "e", "z", "Ω", "a b"];

function initialLibrary(g: Generator): { books: Book[]; shelves: Shelf[]; goals: Goal[] } {
  const books = [...generatedLibrary(g, 8 + Math.floor(g.random() * 12)), ...oddIds.filter(() => g.random() < 0.5).map((id) => generatedBook(g, id))];
  // A shelf without a number is numbered by the first read of the shelves, which stores it so.
  const shelves = [...generatedShelves(g), ...(g.random() < 0.4 ? [makeShelf({ id: "unnumbered", name: "Later" })] : [])];
  const goals = Array.from({ length: Math.floor(g.random() * 3) }, (_, i) =>
    makeGoal({ id: `g${i}`, name: g.pick(["Read", "read", "Pages"]), startDate: g.pick(["2024-01-01", "2025-01-01"]), target: g.pick([5, 0, Number.NaN]) }),
  );
  return { books, shelves, goals };
}

function randomPlan(g: Generator, books: readonly Book[]): ImportPlan {
  const withShelf = g.random() < 0.5;
  const shelfChanges: RecordChange<Shelf>[] = withShelf
    ? [{ id: "imported", after: makeShelf({ id: "imported", name: "Imported shelf", updatedAt: importTime }) }]
    : [];
  const updated = books.filter(() => g.random() < 0.3).map((book) => ({ id: book.id, before: book, after: { ...editedBook(g, book), updatedAt: importTime } }));
  const created = Array.from({ length: 1 + Math.floor(g.random() * 6) }, (_, i) => {
    const book = { ...generatedBook(g, `imp-${i}`), updatedAt: importTime };
    return { id: book.id, after: withShelf && g.random() < 0.6 ? { ...book, shelfIds: ["imported"] } : book };
  });
  const goalChanges: RecordChange<Goal>[] = g.random() < 0.4 ? [{ id: "imported-goal", after: makeGoal({ id: "imported-goal", updatedAt: importTime }) }] : [];
  return {
    source: "goodreads",
    sourceName: "Goodreads",
    total: updated.length + created.length,
    createdBooks: created.length,
    updatedBooks: updated.length,
    ambiguousBooks: 0,
    createdShelves: shelfChanges.length,
    warnings: [],
    bookChanges: [...updated, ...created],
    shelfChanges,
    goalChanges,
    preview: [],
  };
}

function randomBackup(g: Generator, library: { books: Book[]; shelves: Shelf[]; goals: Goal[] }): RecoveryBackup {
  const books = [
    ...library.books.filter(() => g.random() < 0.7).map((book) => (g.random() < 0.3 ? editedBook(g, book) : book)),
    generatedBook(g, "restored-new"),
  ];
  const kept = library.shelves.filter(() => g.random() < 0.7);
  return {
    format: "leafmark-backup",
    backupVersion: 1,
    createdAt: "2026-04-01T10:00:00.000Z",
    books,
    // A kept shelf may come back under another name.
    shelves: g.random() < 0.5 && kept.length > 0 ? renamedShelves(g, kept) : kept,
    goals: library.goals.filter(() => g.random() < 0.5),
  };
}

/** The other tab's write: a new book, or an edit of a book the flow also writes. */
function otherWrite(g: Generator, books: readonly Book[], written: ReadonlySet<string>): Book {
  const touched = books.filter((book) => written.has(book.id));
  const edited = g.random() < 0.7 && touched.length > 0 ? g.pick(touched) : undefined;
  return edited
    ? { ...edited, title: "Edited in another tab", updatedAt: "2026-05-02T07:00:00.000Z" }
    : { ...generatedBook(g, "other-tab"), title: "Added in another tab" };
}

/** What the store holds that the flows touch; backups without their random ids. */
async function storedState(repository: LibraryRepository) {
  return {
    ...(await storedRecords(repository)),
    history: (await listImportHistory(repository)).map(({ id: _id, ...summary }) => summary),
    backups: (await listRecoveryBackups(repository)).map(({ id: _id, ...summary }) => summary),
  };
}

const pageLists = (state: LibraryStore) => {
  const { books, shelves, goals } = state.getSnapshot();
  return { books, shelves, goals };
};

/** Runs the flow as the page does, over the library state given. */
async function runFlow(flow: Flow, repository: LibraryRepository, state: LibraryStore, plan: ImportPlan, backup: RecoveryBackup): Promise<void> {
  const alerts: string[] = [];
  const backups = quietBackupFlow(repository, {
    clock,
    refreshLibrary: (held, lists) => state.refresh(held, lists),
    alert: (message) => void alerts.push(message),
  });
  const services: ImportFlowServices & { clearPendingPlan(): void; confirm(): boolean } = {
    repository,
    clock,
    newId: () => "entry",
    refresh: (lists) => state.refresh(undefined, lists),
    reloadBackupLists: async () => {},
    takeSafetyBackup: (reason, ready, held = repository) => takeSafetyBackup(reason, { ...backups, repository: held }, ready),
    alert: (message) => void alerts.push(message),
    clearPendingPlan: () => {},
    confirm: () => true,
  };
  if (flow === "restore") await handleRestoreBackup(backup, backups);
  else if (flow === "import") await confirmImport(plan, services);
  else await handleUndoImport((await listImportHistory(repository))[0], services);
  expect(alerts.filter((message) => !message.startsWith("Import undo finished."))).toEqual([]);
}

/**
 * A store holding the seed's library (and, for an undo, its import applied, then the books `since`
 * edited, which the undo leaves), with its library state loaded.
 */
async function prepared(repository: LibraryRepository, flow: Flow, library: ReturnType<typeof initialLibrary>, plan: ImportPlan, since: Book[]) {
  await repository.bulkPutShelves(library.shelves);
  await repository.bulkPutGoals(library.goals);
  await repository.bulkPutBooks(library.books);
  const state = new LibraryStore(async () => repository);
  await state.refresh();
  if (flow === "undo") {
    await runFlow("import", repository, state, plan, undefined as unknown as RecoveryBackup);
    await state.bulkPutBooks(since);
  }
  return state;
}

/** The repository with its one-transaction and followed-writes paths hidden: the flows then run step by step, and the page reads again. */
const plainly = (repository: LibraryRepository): LibraryRepository =>
  Object.create(repository, { inOneTransaction: { value: undefined }, followingOwnWrites: { value: undefined } });

/** After `count` turns of the event loop (in which the browser store answers requests) or, under 30, as many microtasks. */
async function later(count: number): Promise<void> {
  if (count < 30) {
    for (let left = count; left > 0; left -= 1) await Promise.resolve();
    return;
  }
  for (let left = count - 30; left > 0; left -= 1) await new Promise((resolve) => setImmediate(resolve));
}

const stores = bothStores();

describe.each(stores)("the many-record flows in one transaction ($name store)", (store) => {
  test("end in the stored and page state of the plain flow, another tab's write landing wholly before or after, never lost", async () => {
    const seen = new Set<string>();
    for (let seed = 1; seed <= 36; seed += 1) {
      const g = generator(seed);
      const flow: Flow = (["import", "undo", "restore"] as const)[seed % 3];
      const library = initialLibrary(g);
      const plan = randomPlan(g, library.books);
      const backup = randomBackup(g, library);
      const written = new Set((flow === "restore" ? backup.books : plan.bookChanges).map((book) => String(book.id)));
      // Among them the books the import creates, which an undo then removes or, edited since, leaves.
      const other = otherWrite(g, [...library.books, ...plan.bookChanges.map((change) => change.after)], written);
      // Asked for just before the flow starts, or after some turns of the event loop.
      const wait = Math.floor(g.random() * 60) - 8;
      const since = plan.bookChanges
        .filter(() => g.random() < 0.3)
        .map((change) => ({ ...change.after, review: "Edited after the import", updatedAt: "2026-05-01T09:00:00.000Z" }));

      const [page, otherTab] = await store.openTwo(clock);
      const state = await prepared(page, flow, library, plan, since);
      const desktopSide = store.name === "sqlite" ? (wait % 2 === 0 ? "before" : "after") : undefined;
      if (desktopSide === "before") await otherTab.putBook(other);
      // The other tab's connection is open already, as it would be.
      await otherTab.getMeta("unused");
      const otherDone = desktopSide ? undefined : wait < 0 ? otherTab.putBook(other) : later(wait).then(() => otherTab.putBook(other));
      await runFlow(flow, page, state, plan, backup);
      await otherDone;
      if (desktopSide === "after") await otherTab.putBook(other);
      const [safety] = await listRecoveryBackups(page);
      const backedUp = (await readRecoveryBackup(page, safety)).books.find((book) => book.id === other.id);
      const before = backedUp?.title === other.title;
      seen.add(`${flow} ${before ? "before" : "after"}`);

      const [plain] = await store.openTwo(clock);
      const plainState = await prepared(plain, flow, library, plan, since);
      if (before) await plain.putBook(other);
      await runFlow(flow, plainly(plain), plainState, plan, backup);
      const coldPage = new LibraryStore(async () => plain);
      await coldPage.refresh();
      expect(pageLists(state), `seed ${seed}: the page state`).toEqual(pageLists(coldPage));
      expect(pageLists(plainState), `seed ${seed}: the plain flow's own reload`).toEqual(pageLists(coldPage));
      if (!before) await plain.putBook(other);
      expect(await storedState(page), `seed ${seed}: the stored state`).toEqual(await storedState(plain));
      if (!before) expect((await page.getBook(other.id))?.title, `seed ${seed}: the other tab's write`).toBe(other.title);
    }
    // The random moments put the other write on both sides of every flow.
    expect([...seen].sort()).toEqual(["import after", "import before", "restore after", "restore before", "undo after", "undo before"]);
    // Seventy-two flows on real stores: a loaded or small machine takes several times the usual few seconds.
  }, 180_000);
});

/** A write from elsewhere, as a sync pass or a second caller makes it, often on a record the flow writes and with the flow's own stamps. */
function writeFromElsewhere(g: Generator, other: LibraryRepository, books: readonly Book[], shelves: readonly Shelf[]): Promise<void> {
  const stamp = g.pick([importTime, now, "2026-05-02T07:00:00.000Z"]);
  const roll = g.random();
  if (roll < 0.3) return other.putBook({ ...generatedBook(g, `elsewhere-${Math.floor(g.random() * 3)}`), updatedAt: stamp });
  if (roll < 0.7) return other.putBook({ ...editedBook(g, g.pick(books)), title: "Edited elsewhere", updatedAt: stamp });
  if (roll < 0.85) return other.deleteBook(g.pick(books).id, g.random() < 0.5);
  return shelves.length > 0 ? other.deleteShelf(g.pick(shelves).id, true) : other.putGoal(makeGoal({ id: "elsewhere-goal" }));
}

async function coldLists(repository: LibraryRepository) {
  const cold = new LibraryStore(async () => repository);
  await cold.refresh();
  return pageLists(cold);
}

const turns = async (count: number) => {
  for (let left = count; left > 0; left -= 1) await new Promise((resolve) => setImmediate(resolve));
};

test("the desktop store hands a flow's lists over only when they equal a cold read: a write from elsewhere during the flow is never hidden", async () => {
  const seen = new Set<string>();
  for (let seed = 1; seed <= 36; seed += 1) {
    const g = generator(500 + seed);
    const flow: Flow = (["import", "undo", "restore"] as const)[seed % 3];
    const library = initialLibrary(g);
    const plan = randomPlan(g, library.books);
    const since = plan.bookChanges.filter(() => g.random() < 0.3).map((change) => ({ ...change.after, updatedAt: "2026-05-01T09:00:00.000Z" }));
    const [stored, other] = await stores[0].openTwo(clock);
    const state = await prepared(stored, flow, library, plan, since);
    let phase = "before" as "before" | "during" | "after";
    const page: LibraryRepository = Object.create(stored, {
      followingOwnWrites: {
        value: async <T>(work: (held: LibraryRepository) => Promise<T>) => {
          phase = "during";
          const result = await stored.followingOwnWrites!(work);
          phase = "after";
          return result;
        },
      },
    });
    const handed: object[] = [];
    const watched: LibraryStore = Object.create(state, {
      refresh: { value: (held?: LibraryRepository, lists?: LibraryLists) => (lists && handed.push(lists), state.refresh(held, lists)) },
    });
    // From elsewhere at random moments (whole turns, as the host's answers come), until the flow has ended.
    const known = [...library.books, ...plan.bookChanges.map((change) => change.after)];
    const landed = new Set<string>();
    const writes = (async () => {
      for (let n = Math.floor(g.random() * 4); n > 0; n -= 1) {
        await turns(Math.floor(g.random() * 120));
        if (phase === "after") return;
        landed.add(phase);
        await writeFromElsewhere(g, other, known, library.shelves);
      }
    })();
    await runFlow(flow, page, watched, plan, randomBackup(g, library));
    await writes;
    seen.add(`${flow} ${handed.length > 0 ? "handed" : "read"}${landed.has("during") ? " during" : ""}`);
    if (landed.has("during")) expect(handed, `seed ${seed}: lists after a write during the flow`).toEqual([]);
    expect(pageLists(state), `seed ${seed}: the page state`).toEqual(await coldLists(stored));
  }
  for (const flow of ["import", "undo", "restore"]) {
    expect(seen, flow).toContain(`${flow} handed`);
    expect(seen, flow).toContain(`${flow} read during`);
  }
}, 180_000);

test("a flow that has written stands when the desktop store cannot read the shelves and goals again: the page reads them itself", async () => {
  const db = await load("sqlite:lists-read-fails.db");
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  let historyWritten = false;
  let failed = 0;
  const repository = new SqliteRepository(
    {
      ...db,
      execute: (query, values) => ((historyWritten ||= values?.[0] === importHistoryIndexKey), db.execute(query, values)),
      // The first read of the goals after the history is written is the one the handed lists wait for.
      select: (query, values) => (historyWritten && query.includes("FROM goals") && failed++ === 0 ? Promise.reject("disk gone") : db.select(query, values)),
    },
    clock,
  );
  const g = generator(91);
  const library = initialLibrary(g);
  const plan = randomPlan(g, library.books);
  const state = await prepared(repository, "import", library, plan, []);
  const handed: object[] = [];
  const watched: LibraryStore = Object.create(state, {
    refresh: { value: (held?: LibraryRepository, lists?: LibraryLists) => (lists && handed.push(lists), state.refresh(held, lists)) },
  });
  historyWritten = false;
  failed = 0;
  await runFlow("import", repository, watched, plan, undefined as unknown as RecoveryBackup);
  expect(failed, "the failing read").toBeGreaterThan(0);
  expect(handed).toEqual([]);
  expect(await listImportHistory(repository)).toHaveLength(1);
  expect(pageLists(state)).toEqual(await coldLists(repository));
});
