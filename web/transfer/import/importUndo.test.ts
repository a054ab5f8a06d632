import { describe, expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../../data/store/indexedDbRepository";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { handleUndoImport, undoImport, undoSummary } from "./importUndo";
import {
  historyEntryOf,
  importHistoryIndexKey,
  importHistorySlotKey,
  listImportHistory,
  recordImportHistory,
  type ImportHistoryEntry,
  type ImportPlan,
} from "./importHistory";
import { jsonTextPieces } from "../backup/backupText";
import { pieceKey } from "../../data/store/slottedList";
import { editedBook, generatedLibrary, generatedShelves, generator } from "../../test/randomLibrary";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { takeSafetyBackup } from "../backup/recoveryBackupFlows";
import { quietBackupFlow } from "../../test/backupFlowStub";
import { storedRecords } from "../../test/storedRecords";
import { bothStores } from "../../test/bothStores";

const importTime = "2026-05-02T08:00:00.000Z";
const undoTime = "2026-05-04T10:00:00.000Z";

test("undo reverts shelves and goals too, skipping those changed since, and tolerates a missing list", async () => {
  const clock = () => new Date(undoTime);
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock });
  const shelfBefore = makeShelf({ id: "kept", name: "Kept", order: 0 });
  const shelfAfter = { ...shelfBefore, name: "Renamed", updatedAt: importTime };
  const goalBefore = makeGoal({ id: "goal", target: 10 });
  const goalAfter = { ...goalBefore, target: 20, updatedAt: importTime };
  const newGoal = makeGoal({ id: "fresh-goal", updatedAt: importTime });
  const movedGoal = makeGoal({ id: "moved", updatedAt: "2026-05-03T00:00:00.000Z" });
  await repository.bulkPutShelves([shelfAfter]);
  await repository.bulkPutGoals([goalAfter, newGoal, movedGoal]);

  const plan = {
    source: "leafmark",
    sourceName: "Leafmark",
    bookChanges: [{ id: "gone", after: makeBook({ id: "gone", updatedAt: importTime }) }],
    shelfChanges: [{ id: "kept", before: shelfBefore, after: shelfAfter }],
    goalChanges: [
      { id: "goal", before: goalBefore, after: goalAfter },
      { id: "fresh-goal", after: newGoal },
      { id: "moved", after: { ...movedGoal, updatedAt: importTime } },
    ],
    createdBooks: 1,
    updatedBooks: 0,
    ambiguousBooks: 0,
    createdShelves: 0,
    warnings: [],
  } as unknown as ImportPlan;
  const entry = historyEntryOf(plan, "entry", importTime);
  await recordImportHistory(repository, entry);

  expect(await undoImport(repository, entry, clock)).toEqual({
    restored: 2,
    removed: 1,
    skipped: 2,
    byKind: {
      books: { restored: 0, removed: 0, skipped: 1 },
      shelves: { restored: 1, removed: 0, skipped: 0 },
      goals: { restored: 1, removed: 1, skipped: 1 },
    },
  });
  expect(await repository.listShelves()).toEqual([{ ...shelfBefore, updatedAt: undoTime }]);
  expect(await repository.listGoals()).toEqual([{ ...goalBefore, updatedAt: undoTime }, movedGoal]);
  expect(await repository.listGoalTombstones()).toEqual([{ id: "fresh-goal", deletedAt: undoTime }]);
  expect(await listImportHistory(repository)).toEqual([]);

  const withoutGoals = { ...entry, id: "older" } as Partial<ImportHistoryEntry>;
  delete withoutGoals.goalChanges;
  expect(await undoImport(repository, withoutGoals as ImportHistoryEntry, clock)).toEqual({
    restored: 0,
    removed: 0,
    skipped: 2,
    byKind: {
      books: { restored: 0, removed: 0, skipped: 1 },
      shelves: { restored: 0, removed: 0, skipped: 1 },
      goals: { restored: 0, removed: 0, skipped: 0 },
    },
  });
});

test.each([
  [
    { books: { restored: 0, removed: 300, skipped: 0 }, shelves: { restored: 0, removed: 10, skipped: 0 }, goals: { restored: 0, removed: 0, skipped: 0 } },
    "Import undo finished.\n\n300 books and 10 shelves removed\nNo records restored to the version before the import\nNo records left untouched, changed since the import",
  ],
  [
    { books: { restored: 2, removed: 0, skipped: 1 }, shelves: { restored: 1, removed: 0, skipped: 0 }, goals: { restored: 0, removed: 1, skipped: 0 } },
    "Import undo finished.\n\n1 goal removed\n2 books and 1 shelf restored to the version before the import\n1 book left untouched, changed since the import",
  ],
])("the undo summary names what it counts", (byKind, summary) => {
  expect(undoSummary({ restored: 0, removed: 0, skipped: 0, byKind })).toBe(summary);
});

/** Stores the entry as programs before stored every entry: its whole text in pieces of a few book changes, listed without an undo's part. */
async function storeAsEarlierPrograms(repository: LibraryRepository, entry: ImportHistoryEntry) {
  const texts = [...jsonTextPieces(entry as unknown as Record<string, unknown>, "bookChanges", 7)];
  await repository.setMetaEntries(texts.map((text, piece) => [pieceKey(importHistorySlotKey(0), piece), text] as const));
  const { id, source, sourceName, createdAt, createdBooks, updatedBooks, ambiguousBooks, createdShelves } = entry;
  const listed = { id, slot: 0, source, sourceName, createdAt, createdBooks, updatedBooks, ambiguousBooks, createdShelves, pieces: texts.length };
  await repository.setMeta(importHistoryIndexKey, JSON.stringify([listed]));
}

/**
 * A store holding a random library with a random import applied and recorded (as this program records
 * it, or as earlier programs did), then random changes since; the same for one seed. Answers the entry
 * as listed and as recorded.
 */
async function importedLibrary(seed: number, repository: LibraryRepository, storedEarlier: boolean) {
  const g = generator(seed);
  const library = generatedLibrary(g, 25).map((book) => ({ ...book, updatedAt: "2025-01-01T00:00:00.000Z" }));
  const shelves = generatedShelves(g);
  await repository.bulkPutShelves(shelves);
  await repository.bulkPutBooks(library);
  const updated = library
    .filter(() => g.random() < 0.4)
    .map((before) => ({ id: before.id, before, after: { ...editedBook(g, before), updatedAt: importTime } }));
  const created = generatedLibrary(g, 8).map((book) => ({ id: `imported-${book.id}`, after: { ...book, id: `imported-${book.id}`, updatedAt: importTime } }));
  const newShelf = makeShelf({ id: "imported-shelf", name: "Imported", updatedAt: importTime });
  const plan = {
    source: "goodreads",
    sourceName: "Goodreads",
    bookChanges: [...updated, ...created].sort(() => g.random() - 0.5),
    shelfChanges: [{ id: newShelf.id, after: newShelf }],
    goalChanges: [{ id: "imported-goal", after: makeGoal({ id: "imported-goal", updatedAt: importTime }) }],
    createdBooks: created.length,
    updatedBooks: updated.length,
    ambiguousBooks: 0,
    createdShelves: 1,
    warnings: [],
  } as unknown as ImportPlan;
  await repository.bulkPutShelves([newShelf]);
  await repository.bulkPutGoals(plan.goalChanges.map((change) => change.after));
  await repository.bulkPutBooks(plan.bookChanges.map((change) => change.after));
  const entry: ImportHistoryEntry = JSON.parse(JSON.stringify(historyEntryOf(plan, `entry-${seed}`, importTime)));
  if (storedEarlier) await storeAsEarlierPrograms(repository, entry);
  else await recordImportHistory(repository, entry);
  // Changed since: some imported books edited or deleted, an imported one re-imported with its stamp.
  for (const change of plan.bookChanges) {
    const roll = g.random();
    if (roll < 0.15) await repository.putBook({ ...editedBook(g, change.after), updatedAt: "2026-05-03T00:00:00.000Z" });
    else if (roll < 0.25) await repository.deleteBook(change.id);
  }
  const [listed] = await listImportHistory(repository);
  return { listed, entry };
}

describe.each(bothStores())("the undo flow ($name store)", (store) => {
  test("reading only its entry's undo part (or an earlier program's whole entry) beside the safety backup and working from the backup's read, it ends as a plain undo of the recorded entry", async () => {
    const clock = () => new Date(undoTime);
    const everything = async (repository: LibraryRepository) => ({ ...(await storedRecords(repository)), history: await listImportHistory(repository) });
    for (const seed of [1, 2, 3, 4, 5, 6, 7, 8]) {
      const storedEarlier = seed % 2 === 0;
      const plain = await store.open(clock);
      const plainResult = await undoImport(plain, (await importedLibrary(seed, plain, storedEarlier)).entry, clock);

      const fast = await store.open(clock);
      const { listed } = await importedLibrary(seed, fast, storedEarlier);
      const alerts: string[] = [];
      const fastResult = await handleUndoImport(listed, {
        repository: fast,
        clock,
        refresh: async () => {},
        reloadBackupLists: async () => {},
        takeSafetyBackup: (reason, ready, held = fast) => takeSafetyBackup(reason, quietBackupFlow(held, { clock }), ready),
        alert: (message) => void alerts.push(message),
        confirm: () => true,
      });
      expect(alerts).toEqual([undoSummary(plainResult)]);
      expect(fastResult).toEqual(plainResult);
      expect(await everything(fast)).toEqual(await everything(plain));
    }
  });
});
