// Undoes a recorded import: every record it wrote that nobody changed since goes back to its earlier
// form or, when the import created it, is deleted with a tombstone; then the entry leaves the history.
import type { LibraryRepository, LibraryWrite } from "../../data/store/libraryRepository";
import type { Book, Goal, Shelf } from "../../data/records/records";
import { nowIso, systemClock, type Clock } from "../../data/records/clock";
import { readUndoSteps, removeImportHistoryEntry, type ImportHistoryEntry, type ImportHistorySummary, type UndoCounts, type UndoResult } from "./importHistory";
import { countList } from "../../data/records/countText";
import { reloadAfterChange, runGuardedChange, type ImportFlowServices, type SafetyBackupLists } from "./importApply";
import { applyWritesInBatches, type WriteProgress } from "../../data/store/batchedWrites";
import { reportFlowStage } from "../../data/store/flowProgress";
import { undoStepsOf, type Reversal, type UndoSteps } from "./historyPieces";

interface Stamped {
  id: string;
  updatedAt: string;
}

interface RecordKind<T extends Stamped> {
  changes: readonly Reversal<T>[];
  current: readonly Stamped[];
  put(record: T): LibraryWrite;
  remove(id: string): LibraryWrite;
}

/**
 * Reverts one record kind, last change first. A record whose `updatedAt` no longer equals the one the
 * import wrote (an edit, a later import or a sync since) is skipped and keeps its current state.
 */
function revertKind<T extends Stamped>(kind: RecordKind<T>, now: string): { counts: UndoCounts; writes: LibraryWrite[] } {
  const result: UndoCounts = { restored: 0, removed: 0, skipped: 0 };
  const writes: LibraryWrite[] = [];
  const current = new Map<string, Stamped>(kind.current.map((record) => [record.id, record]));
  const restored: T[] = [];
  for (const change of [...kind.changes].reverse()) {
    const record = current.get(change.id);
    if (!record || record.updatedAt !== change.stamp) {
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
  return { counts: result, writes: [...writes, ...restored.map(kind.put)] };
}

/**
 * Reverts the entry's books, then its shelves, then its goals, and removes it from the history.
 * `current` is the library as just read (by the safety backup taken before), so it is not read a second time.
 */
export function undoImport(
  repository: LibraryRepository,
  entry: ImportHistoryEntry,
  clock: Clock = systemClock,
  onProgress?: WriteProgress,
  current?: SafetyBackupLists,
): Promise<UndoResult> {
  return revertSteps(repository, undoStepsOf(entry), clock, onProgress, current);
}

async function revertSteps(
  repository: LibraryRepository,
  steps: UndoSteps,
  clock: Clock,
  onProgress: WriteProgress | undefined,
  current: SafetyBackupLists | undefined,
): Promise<UndoResult> {
  const [bookList, shelfList, goalList] = current
    ? [current.books as readonly Book[], current.shelves, current.goals]
    : await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
  const now = nowIso(clock);
  const books = revertKind<Book>(
    { changes: steps.books, current: bookList, put: (book) => ({ op: "putBook", book }), remove: (id) => ({ op: "deleteBook", id, tombstone: true }) },
    now,
  );
  // Books first, so a shelf the import created is still there while books are restored.
  const shelves = revertKind<Shelf>(
    {
      changes: steps.shelves,
      current: shelfList,
      put: (shelf) => ({ op: "putShelf", shelf }),
      remove: (id) => ({ op: "deleteShelf", id, tombstone: true }),
    },
    now,
  );
  const goals = revertKind<Goal>(
    { changes: steps.goals, current: goalList, put: (goal) => ({ op: "putGoal", goal }), remove: (id) => ({ op: "deleteGoal", id, tombstone: true }) },
    now,
  );
  await applyWritesInBatches(repository, [...books.writes, ...shelves.writes, ...goals.writes], onProgress);
  const kinds = [books.counts, shelves.counts, goals.counts];
  const total = (count: keyof UndoCounts) => kinds.reduce((sum, kind) => sum + kind[count], 0);
  const result: UndoResult = {
    restored: total("restored"),
    removed: total("removed"),
    skipped: total("skipped"),
    byKind: { books: books.counts, shelves: shelves.counts, goals: goals.counts },
  };
  await removeImportHistoryEntry(repository, steps.id);
  return result;
}

export const undoFailedMessage = "Could not undo this import.";

export function undoConfirmMessage(entry: Pick<ImportHistoryEntry, "sourceName" | "createdAt">): string {
  const time = new Date(entry.createdAt).toLocaleString();
  return `Undo the ${entry.sourceName} import from ${time}? Records you edited after the import will be skipped.`;
}

/** "300 books and 10 shelves" for one of the three counts; "No records" when nothing was counted. */
function countedRecords({ byKind }: UndoResult, count: keyof UndoCounts): string {
  const listed = countList([
    { count: byKind.books[count], singular: "book", plural: "books" },
    { count: byKind.shelves[count], singular: "shelf", plural: "shelves" },
    { count: byKind.goals[count], singular: "goal", plural: "goals" },
  ]);
  return listed || "No records";
}

export function undoSummary(result: UndoResult): string {
  return [
    "Import undo finished.",
    "",
    `${countedRecords(result, "removed")} removed`,
    `${countedRecords(result, "restored")} restored to the version before the import`,
    `${countedRecords(result, "skipped")} left untouched, changed since the import`,
  ].join("\n");
}

/**
 * The Tools view's "Undo import": asks, takes the before-import-undo safety backup, undoes, reloads and
 * starts a sync pass, then sums up. A failure is alerted; reverted records stay reverted and the entry
 * stays in the history. The entry's changes are read once the reader has said yes, beside the safety
 * backup's read of the library, and before anything is written (the backup included): an entry that
 * can no longer be read changes nothing.
 */
export async function handleUndoImport(
  listed: ImportHistorySummary,
  services: ImportFlowServices & { confirm(message: string): boolean },
): Promise<UndoResult | undefined> {
  const { repository } = services;
  if (!repository) return undefined;
  if (!services.confirm(undoConfirmMessage(listed))) return undefined;
  // Only what the undo needs of the entry is read, or kept once read of an entry stored whole.
  const entry = readUndoSteps(repository, listed);
  // Answered by the guarded change's failure when the flow gets that far.
  entry.catch(() => undefined);
  const result = await runGuardedChange(
    "import-undo",
    "before-import-undo",
    undoFailedMessage,
    { ...services, repository },
    async (onProgress, safety, held) => revertSteps(held, await entry, services.clock ?? systemClock, onProgress, safety),
    entry,
  );
  if (!result) return undefined;
  await reloadAfterChange("import-undo", services, result.library);
  reportFlowStage(undefined);
  services.startSync?.();
  services.alert(undoSummary(result.value));
  return result.value;
}
