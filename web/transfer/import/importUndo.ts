// Undoes a recorded import: every record it wrote that nobody changed since goes back to its earlier
// form or, when the import created it, is deleted with a tombstone; then the entry leaves the history.
import type { LibraryRepository, LibraryWrite } from "../../data/store/libraryRepository";
import type { Book, Goal, Shelf } from "../../data/records/records";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { removeImportHistoryEntry, type ImportHistoryEntry, type RecordChange, type UndoResult } from "./importHistory";
import { reloadAfterChange, runGuardedChange, startSync, type ImportFlowServices } from "./importApply";

interface Stamped {
  id: string;
  updatedAt: string;
}

interface RecordKind<T extends Stamped> {
  changes: unknown;
  current: T[];
  put(record: T): LibraryWrite;
  remove(id: string): LibraryWrite;
}

const isChange = <T>(value: unknown): value is RecordChange<T> => {
  const change = value as RecordChange<T> | null;
  return change !== null && typeof change === "object" && typeof change.id === "string" && typeof change.after === "object" && change.after !== null;
};

/**
 * The writes that revert one record kind, last change first: the removals as they come, then the
 * restored records. A record whose `updatedAt` no longer equals the one the import wrote (an edit, a
 * later import or a sync since) is skipped and keeps its current state.
 */
function revertKind<T extends Stamped>(kind: RecordKind<T>, now: string, result: UndoResult): LibraryWrite[] {
  const changes = (Array.isArray(kind.changes) ? kind.changes : []).filter(isChange<T>);
  const current = new Map(kind.current.map((record) => [record.id, record]));
  const writes: LibraryWrite[] = [];
  const restored: T[] = [];
  for (const change of [...changes].reverse()) {
    const record = current.get(change.id);
    if (!record || record.updatedAt !== change.after.updatedAt) {
      result.skipped += 1;
      continue;
    }
    if (change.before) {
      const earlier = { ...change.before, id: change.id, updatedAt: now };
      restored.push(earlier);
      current.set(change.id, earlier);
      result.restored += 1;
    } else {
      writes.push(kind.remove(change.id));
      current.delete(change.id);
      result.removed += 1;
    }
  }
  return [...writes, ...restored.map(kind.put)];
}

/** Reverts the entry's books, then its shelves, then its goals, and removes it from the history. */
export async function undoImport(repository: LibraryRepository, entry: ImportHistoryEntry, clock: Clock = systemClock): Promise<UndoResult> {
  const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  const now = nowIso(clock);
  const result: UndoResult = { restored: 0, removed: 0, skipped: 0 };
  const writes = [
    ...revertKind<Book>(
      { changes: entry.bookChanges, current: books, put: (book) => ({ op: "putBook", book }), remove: (id) => ({ op: "deleteBook", id, tombstone: true }) },
      now,
      result,
    ),
    // Books first, so a shelf the import created is still there while books are restored.
    ...revertKind<Shelf>(
      { changes: entry.shelfChanges, current: shelves, put: (shelf) => ({ op: "putShelf", shelf }), remove: (id) => ({ op: "deleteShelf", id, tombstone: true }) },
      now,
      result,
    ),
    ...revertKind<Goal>(
      { changes: entry.goalChanges, current: goals, put: (goal) => ({ op: "putGoal", goal }), remove: (id) => ({ op: "deleteGoal", id, tombstone: true }) },
      now,
      result,
    ),
  ];
  await repository.applyWrites(writes);
  await removeImportHistoryEntry(repository, entry.id);
  return result;
}

export const undoFailedMessage = "Could not undo this import.";

export function undoConfirmMessage(entry: ImportHistoryEntry): string {
  const time = new Date(entry.createdAt).toLocaleString();
  return `Undo the ${entry.sourceName} import from ${time}? Records you edited after the import will be skipped.`;
}

export function undoSummary({ removed, restored, skipped }: UndoResult): string {
  return [
    "Import undo finished.",
    "",
    `${removed} imported records removed`,
    `${restored} previous records restored`,
    `${skipped} newer records left untouched`,
  ].join("\n");
}

/**
 * The Tools view's "Undo import": asks, takes the before-import-undo safety backup, undoes, reloads and
 * starts a sync pass, then sums up. A failure is alerted; reverted records stay reverted and the entry
 * stays in the history.
 */
export async function handleUndoImport(
  entry: ImportHistoryEntry,
  services: ImportFlowServices & { confirm(message: string): boolean },
): Promise<UndoResult | undefined> {
  const { repository } = services;
  if (!repository) return undefined;
  if (!services.confirm(undoConfirmMessage(entry))) return undefined;
  const result = await runGuardedChange("import-undo", "before-import-undo", undoFailedMessage, services, () =>
    undoImport(repository, entry, services.clock),
  );
  if (!result) return undefined;
  await reloadAfterChange(services);
  startSync(services.runSync);
  services.alert(undoSummary(result));
  return result;
}
