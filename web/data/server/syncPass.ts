// One whole-library sync pass: push every record and pending deletion to "/sync", apply what the
// server answers, forget the deletions sent and keep the server's cursor for the account.
import { postSync, type SyncChange } from "./apiEndpoints";
import type { LibraryRepository } from "../store/libraryRepository";
import type { Book, Goal, Shelf, Tombstone } from "../records/records";
import { withoutCoverCache } from "../records/withoutCoverCache";
import { checkPulledBook, checkPulledGoal, checkPulledShelf, readPulledChange, type Checked, type PulledChange } from "./syncRecords";
import { syncCursorKey, SyncStoppedError } from "./syncMarks";
import { restoreGivenUpShelves, storePulledShelf } from "./shelfClashes";
import { ShelfMerges } from "./shelfMerges";

export { lastSyncKey, syncCursorKey, SyncStoppedError } from "./syncMarks";

export const cursorResetValue = "1970-01-01T00:00:00.000Z";
export const incompleteAnswerMessage = "The Leafmark server sent an incomplete sync answer.";

export interface SyncSummary {
  /** Pushed changes the server took. */
  pushed: number;
  /** Changes in the answer. */
  pulled: number;
  cursor: string;
  /** Pulled changes that could not be stored, one line each. */
  warnings: string[];
}

/** How a pass learns that it must write nothing more. */
export interface PassOptions {
  /** False once the pass's account, token or store changed, or the pass was stopped. */
  stillCurrent?: () => boolean;
}

export interface SyncLists {
  books: readonly Book[];
  shelves: readonly Shelf[];
  goals: readonly Goal[];
}

export function resetSyncCursor(repository: LibraryRepository, accountId: string): Promise<void> {
  return repository.setMeta(syncCursorKey(accountId), cursorResetValue);
}

/** True only when both times parse and the first is later. */
export function isStrictlyNewer(first: string | undefined, second: string | undefined): boolean {
  if (!first || !second) return false;
  const a = Date.parse(first);
  const b = Date.parse(second);
  return Number.isFinite(a) && Number.isFinite(b) && a > b;
}

const filled = (text: unknown): text is string => typeof text === "string" && text !== "";

/** Whether the local cached cover image still shows the incoming book's cover. */
export function keepsCoverCache(local: Book, incoming: Book): boolean {
  if (filled(local.coverAssetId) && local.coverAssetId === incoming.coverAssetId) return true;
  if (filled(local.coverUrl) && (local.coverUrl === incoming.coverUrl || local.coverUrl === incoming.coverSourceUrl)) return true;
  if (!filled(incoming.coverAssetId)) return false;
  if (local.coverArchivePending === true) return true;
  return !filled(local.coverAssetId) && filled(local.cachedCoverDataUrl) && filled(local.coverUrl) && local.coverUrl.startsWith("data:");
}

function deletionsOf(entityType: SyncChange["entityType"], tombstones: readonly Tombstone[]): SyncChange[] {
  return tombstones.map((tombstone) => ({ id: tombstone.id, entityType, deleted: true, clientUpdatedAt: tombstone.deletedAt }));
}

export function buildPushChanges(lists: SyncLists, tombstones: Record<SyncChange["entityType"], readonly Tombstone[]>): SyncChange[] {
  return [
    ...lists.books.map(
      (book): SyncChange => ({
        id: book.id,
        entityType: "book",
        deleted: false,
        book: withoutCoverCache(book) as Book,
        clientUpdatedAt: book.updatedAt,
      }),
    ),
    ...lists.shelves.map((shelf): SyncChange => ({ id: shelf.id, entityType: "shelf", deleted: false, shelf, clientUpdatedAt: shelf.updatedAt })),
    ...lists.goals.map((goal): SyncChange => ({ id: goal.id, entityType: "goal", deleted: false, goal, clientUpdatedAt: goal.updatedAt })),
    ...deletionsOf("book", tombstones.book),
    ...deletionsOf("shelf", tombstones.shelf),
    ...deletionsOf("goal", tombstones.goal),
  ];
}

/** A browser-store shelf whose name is still held (by a second namesake) cannot be stored; it is reported and skipped. */
const isNameClash = (error: unknown) => error instanceof Error && error.name === "ConstraintError";

/**
 * Local deletions by book id, read once the answer is in: one made while the request was in flight
 * must not be undone by an older pulled edit (storing it would clear the tombstone).
 */
type LocalDeletions = ReadonlyMap<string, string>;

async function applyBook(repository: LibraryRepository, change: PulledChange, { deletions, merges }: PullContext): Promise<string | undefined> {
  const local = await repository.getBook(change.id);
  if (local && isStrictlyNewer(local.updatedAt, change.clientUpdatedAt)) return undefined;
  if (!local && isStrictlyNewer(deletions.get(change.id), change.clientUpdatedAt)) return undefined;
  if (change.deleted) {
    await repository.deleteBook(change.id, false);
    return undefined;
  }
  if (!change.record) return undefined;
  const checked = checkPulledBook(change);
  if ("warning" in checked) return checked.warning;
  const incoming = await merges.follow(repository, checked.record);
  const cached = local && keepsCoverCache(local, incoming) ? local.cachedCoverDataUrl : undefined;
  await repository.putBook(cached === undefined ? incoming : { ...incoming, cachedCoverDataUrl: cached });
  return undefined;
}

async function applyRecord<T>(
  change: PulledChange,
  check: (change: PulledChange) => Checked<T>,
  remove: (id: string) => Promise<void>,
  put: (record: T) => Promise<void>,
): Promise<string | undefined> {
  if (change.deleted) {
    await remove(change.id);
    return undefined;
  }
  if (!change.record) return undefined;
  const checked = check(change);
  if ("warning" in checked) return checked.warning;
  await put(checked.record);
  return undefined;
}

/** What applying one pulled change may need beyond the change itself. */
export interface PullContext {
  /** Local book deletions, read once the answer is in (see `LocalDeletions`). */
  deletions: LocalDeletions;
  merges: ShelfMerges;
  /** Whether the answer deletes that shelf further on. */
  deletesShelf: (id: string) => boolean;
}

async function applyShelf(repository: LibraryRepository, change: PulledChange, pull: PullContext): Promise<string | undefined> {
  // A deletion from elsewhere leaves the books alone (see `deleteShelf`).
  if (change.deleted) {
    await repository.deleteShelf(change.id, false);
    return undefined;
  }
  if (!change.record) return undefined;
  const checked = checkPulledShelf(change);
  if ("warning" in checked) return checked.warning;
  const pulled = checked.record;
  try {
    await storePulledShelf(repository, pulled, pull.merges, pull.deletesShelf);
    return undefined;
  } catch (error) {
    if (!isNameClash(error)) throw error;
    return `Skipped the synchronized shelf “${pulled.name}”: another shelf here has that name.`;
  }
}

/** Applies one pulled change; a change that cannot be stored gives its warning, a store failure throws. */
export async function applyPulledChange(repository: LibraryRepository, value: unknown, context: Partial<PullContext> = {}): Promise<string | undefined> {
  const change = readPulledChange(value);
  if (!change) return "Skipped a synchronized change without an id.";
  const pull: PullContext = {
    deletions: context.deletions ?? new Map(),
    merges: context.merges ?? (await ShelfMerges.load(repository)),
    deletesShelf: context.deletesShelf ?? (() => false),
  };
  if (change.entityType === "shelf") return applyShelf(repository, change, pull);
  if (change.entityType === "goal") {
    return applyRecord(
      change,
      checkPulledGoal,
      (id) => repository.deleteGoal(id, false),
      (goal) => repository.putGoal(goal),
    );
  }
  return applyBook(repository, change, pull);
}

/**
 * One pass for the account; fails with the first error met, leaving the cursor and the sent tombstones
 * in place. A pass that is no longer current stops before its next write with `SyncStoppedError`.
 */
export async function syncLibrary(repository: LibraryRepository, lists: SyncLists, accountId: string, options: PassOptions = {}): Promise<SyncSummary> {
  const ensureCurrent = () => {
    if (options.stillCurrent && !options.stillCurrent()) throw new SyncStoppedError();
  };
  const [book, shelf, goal] = await Promise.all([repository.listTombstones(), repository.listShelfTombstones(), repository.listGoalTombstones()]);
  const merges = await ShelfMerges.load(repository);
  const changes = buildPushChanges(lists, { book, shelf: merges.withCoveringDeletions(shelf, lists.shelves), goal });
  await merges.cover(repository, shelf, lists.shelves);
  const cursor = await repository.getMeta(syncCursorKey(accountId));
  // A stopped pass still waits for its request, so the server has taken the push before whatever the
  // stopping flow sends next (deleting the cloud copy must not be followed by this push).
  const answer = await postSync(cursor || undefined, changes);
  if (!Array.isArray(answer.changes)) throw new Error(incompleteAnswerMessage);

  const shelfDeletions = new Map<string, number>();
  const answered = { deleted: new Map<string, string>(), pulled: new Map<string, Shelf>() };
  answer.changes.forEach((value: unknown, index: number) => {
    const change = readPulledChange(value);
    if (change?.entityType !== "shelf") return;
    if (change.deleted) {
      shelfDeletions.set(change.id, index);
      answered.deleted.set(change.id, change.clientUpdatedAt ?? "");
      answered.pulled.delete(change.id);
      return;
    }
    const checked = change.record ? checkPulledShelf(change) : undefined;
    if (checked && "record" in checked) answered.pulled.set(change.id, checked.record);
  });
  const pull: PullContext = {
    deletions: new Map((await repository.listTombstones()).map((tombstone) => [tombstone.id, tombstone.deletedAt])),
    merges,
    deletesShelf: () => false,
  };
  const warnings: string[] = [];
  for (const [index, pulled] of answer.changes.entries()) {
    ensureCurrent();
    pull.deletesShelf = (id) => (shelfDeletions.get(id) ?? -1) > index;
    const warning = await applyPulledChange(repository, pulled, pull);
    if (warning) warnings.push(warning);
  }
  ensureCurrent();
  await restoreGivenUpShelves(repository, merges, answered);
  // What this pass sent or took is what the other devices now hold of the kept shelves.
  await merges.agree(repository, [...lists.shelves.filter((sent) => !answered.pulled.has(sent.id)), ...answered.pulled.values()]);
  if (warnings.length > 0) console.warn("Leafmark sync skipped changes it could not store.", warnings);

  const ids = (tombstones: Tombstone[]) => tombstones.map((tombstone) => tombstone.id);
  ensureCurrent();
  if (book.length > 0) await repository.clearTombstones(ids(book));
  ensureCurrent();
  if (shelf.length > 0) await repository.clearShelfTombstones(ids(shelf));
  ensureCurrent();
  if (goal.length > 0) await repository.clearGoalTombstones(ids(goal));

  const nextCursor = typeof answer.cursor === "string" ? answer.cursor : (cursor ?? "");
  ensureCurrent();
  if (typeof answer.cursor === "string") await repository.setMeta(syncCursorKey(accountId), answer.cursor);
  return {
    pushed: typeof answer.accepted === "number" ? answer.accepted : 0,
    pulled: answer.changes.length,
    cursor: nextCursor,
    warnings,
  };
}
