// How a pulled shelf that carries the name of another local shelf is resolved, the same way on every
// device whichever meets the clash first: two manual shelves become one (the books of the one given
// up move to the kept one, and later pulls of books that still name it follow), and otherwise the
// smart shelf, or the later made of two smart ones, takes a counted name. What the pass changes here
// is stamped just after the record's own stamp, so it reaches the other devices but loses against
// any edit a reader made after that stamp. A merge whose other side a reader changed without having
// seen the merge is undone for the books it moved.
import type { LibraryRepository } from "../store/libraryRepository";
import { isSmartShelf, type Book, type Shelf } from "../records/records";
import { justAfter, ShelfMerges, type GivenUpShelf } from "./shelfMerges";

const madeTime = (shelf: Shelf) => {
  const time = Date.parse(shelf.createdAt);
  return Number.isFinite(time) ? time : 0;
};

/**
 * Of two same-name manual shelves, the one every device keeps: the one made last (a shelf made again
 * under the name of one deleted elsewhere must not fold into it), then the smaller id.
 */
export function keptOfSameNameShelves(a: Shelf, b: Shelf): Shelf {
  if (madeTime(a) !== madeTime(b)) return madeTime(a) > madeTime(b) ? a : b;
  return a.id < b.id ? a : b;
}

/** Of two same-name shelves that are not both manual, the one that takes a counted name. */
export function yieldingOfSameNameShelves(a: Shelf, b: Shelf): Shelf {
  if (isSmartShelf(a) !== isSmartShelf(b)) return isSmartShelf(a) ? a : b;
  if (madeTime(a) !== madeTime(b)) return madeTime(a) > madeTime(b) ? a : b;
  return a.id > b.id ? a : b;
}

/** The counted form of a name, from the name alone so every device counts alike: "Name (2)", then "Name (3)". */
export function countedShelfName(name: string): string {
  const counted = /^(.*) \((\d+)\)$/.exec(name);
  return counted ? `${counted[1]} (${Number(counted[2]) + 1})` : `${name} (2)`;
}

const latestStamp = (stamps: (string | undefined)[]) => Math.max(...stamps.map((stamp) => Date.parse(stamp ?? "")).filter(Number.isFinite));

/**
 * Two devices made a manual shelf of the same name under different ids: the books of the one given up
 * move to the kept one and the given-up one is deleted, and both reach every device.
 */
async function mergeSameNameShelves(repository: LibraryRepository, pulled: Shelf, local: Shelf, merges: ShelfMerges): Promise<void> {
  const kept = keptOfSameNameShelves(pulled, local);
  const given = kept === pulled ? local : pulled;
  const moved = (await repository.listBooks())
    .filter((book) => Array.isArray(book.shelfIds) && book.shelfIds.includes(given.id))
    .map((book) => ({
      ...book,
      shelfIds: [...new Set(book.shelfIds.map((id) => (id === given.id ? kept.id : id)))],
      updatedAt: justAfter(book.updatedAt),
    }));
  if (moved.length > 0) await repository.bulkPutBooks(moved);
  // The given-up shelf's deletion is sent from the merge list at every pass, stamped just after the
  // version that was merged rather than at the time of the merge: a deletion or rename of the kept
  // shelf that a reader makes later (and sends along for it) is newer than any device's merge, and a
  // rename of the given-up shelf made elsewhere before it was heard of here outlives the merge.
  const at = justAfter(given.updatedAt);
  await merges.record(repository, given.id, { into: kept.id, shelf: given, moved: Object.fromEntries(moved.map((book) => [book.id, book.updatedAt])), at });
  // No book lists the given-up shelf any more, so this deletion changes nothing else.
  await repository.deleteShelf(given.id, false);
  if (kept === pulled) await repository.putShelf(pulled);
}

/** What an answer changed of the shelves: the deletions by id with their stamps, and the shelves it carried. */
export interface AnsweredShelves {
  deleted: ReadonlyMap<string, string>;
  pulled: ReadonlyMap<string, Shelf>;
}

/** The given-up shelf's books back from the kept shelf: those the merge moved that nobody changed since. */
async function returnMovedBooks(repository: LibraryRepository, id: string, entry: GivenUpShelf): Promise<void> {
  const returned = (await repository.listBooks()).flatMap((book): Book[] => {
    const shelfIds = Array.isArray(book.shelfIds) ? book.shelfIds : [];
    const untouched = entry.moved[book.id] === book.updatedAt && shelfIds.includes(entry.into);
    if (!untouched && !shelfIds.includes(id)) return [];
    const restored = [...new Set(shelfIds.map((shelfId) => (shelfId === entry.into && untouched ? id : shelfId)))];
    return [{ ...book, shelfIds: restored, updatedAt: justAfter(book.updatedAt) }];
  });
  if (returned.length > 0) await repository.bulkPutBooks(returned);
}

/**
 * After an answer, undoes the merges whose other side a reader changed without having seen them:
 * - the given-up shelf itself arrived again (changed elsewhere after the merge's stamp): it keeps its
 *   books back;
 * - the kept shelf was deleted or renamed and the answer did not delete the given-up shelf with it
 *   (the changing device does when it had merged them itself): the given-up shelf comes back, stamped
 *   after the change so it wins everywhere, with its books, and meets a shelf of its name as a pulled
 *   shelf would.
 * The books that come back are those the merge moved that nobody has changed since, and those written
 * here that name the given-up shelf. A shelf the reader here changed together with its kept shelf
 * stays in it.
 */
export async function restoreGivenUpShelves(repository: LibraryRepository, merges: ShelfMerges, answered: AnsweredShelves): Promise<void> {
  for (const [id, entry] of merges.givenUp()) {
    if (!answered.pulled.has(id) && !answered.deleted.has(id) && !answered.pulled.has(entry.into) && !answered.deleted.has(entry.into)) continue;
    const shelves = await repository.listShelves();
    if (answered.pulled.has(id) && shelves.some((shelf) => shelf.id === id)) {
      await merges.forget(repository, id);
      await returnMovedBooks(repository, id, entry);
      continue;
    }
    // Deleted elsewhere by a reader, or along with a change of its kept shelf: it stays gone, also when
    // a later answer changes the kept shelf without its deletion. A deletion at the merge's own stamp
    // is another device's merge of the same two shelves, which says nothing of what a reader did.
    const deletedAt = answered.deleted.get(id);
    if (deletedAt !== undefined && deletedAt !== entry.at) await merges.keepGone(repository, [id]);
    if (entry.covered) continue;
    const kept = shelves.find((shelf) => shelf.id === entry.into);
    const pulledKept = answered.pulled.get(entry.into);
    const renamed = kept && pulledKept?.name === kept.name && kept.name !== ShelfMerges.agreedName(entry) ? kept : undefined;
    const keptDeletedAt = answered.deleted.get(entry.into);
    const deleted = !kept && keptDeletedAt !== undefined;
    if (!renamed && !deleted) continue;
    const { shelf } = entry;
    // The kept shelf given up here too lives on in the one it went into.
    if (!shelf || merges.hasGivenUp(entry.into) || shelves.some((other) => other.id === id)) continue;
    await merges.forget(repository, id);
    await returnMovedBooks(repository, id, entry);
    const latest = latestStamp([shelf.updatedAt, entry.at, keptDeletedAt, renamed?.updatedAt]);
    const updatedAt = Number.isFinite(latest) ? new Date(latest + 1).toISOString() : shelf.updatedAt;
    await storePulledShelf(repository, { ...shelf, updatedAt }, merges, () => false);
  }
}

/**
 * Stores a pulled shelf, resolving a clash with a local shelf of its name. `deletesLater` says whether
 * this pass's answer deletes a shelf further on: a shelf being deleted meets nothing, so a shelf made
 * again under the name of one deleted elsewhere keeps its books.
 */
export async function storePulledShelf(
  repository: LibraryRepository,
  pulled: Shelf,
  merges: ShelfMerges,
  deletesLater: (id: string) => boolean,
): Promise<void> {
  const local = (await repository.listShelves()).find((shelf) => shelf.id !== pulled.id && shelf.name === pulled.name);
  if (!local) {
    await repository.putShelf(pulled);
    return;
  }
  if (deletesLater(local.id)) {
    if (!isSmartShelf(pulled) && !isSmartShelf(local)) await merges.record(repository, local.id, { into: pulled.id, shelf: local, moved: {}, merged: false });
    await repository.deleteShelf(local.id, false);
    await repository.putShelf(pulled);
    return;
  }
  if (!isSmartShelf(pulled) && !isSmartShelf(local)) {
    await mergeSameNameShelves(repository, pulled, local, merges);
    return;
  }
  // The counted name may meet a shelf of its own, which is resolved the same way.
  const yielding = yieldingOfSameNameShelves(pulled, local);
  const renamed = { ...yielding, name: countedShelfName(yielding.name), updatedAt: justAfter(yielding.updatedAt) };
  await storePulledShelf(repository, renamed, merges, deletesLater);
  if (yielding === local) await storePulledShelf(repository, pulled, merges, deletesLater);
}
