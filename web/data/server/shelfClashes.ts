// How a pulled shelf that carries the name of another local shelf is resolved, the same way on every
// device whichever meets the clash first: two manual shelves become one (the books of the one given
// up move to the kept one, and later pulls of books that still name it follow), and otherwise the
// smart shelf, or the later made of two smart ones, takes a counted name. What the pass changes here
// is stamped just after the record's own stamp, so it reaches the other devices but loses against
// any edit a reader made after that stamp. A kept shelf deleted by a device that had not yet seen
// the merge gives the books it took back to the shelf they came from.
import type { LibraryRepository } from "../store/libraryRepository";
import { isSmartShelf, type Book, type Shelf } from "../records/records";
import { justAfter, ShelfMerges } from "./shelfMerges";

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

/**
 * Two devices made a manual shelf of the same name under different ids: the books of the one given up
 * move to the kept one and the given-up one is deleted with a tombstone, so the move and the deletion
 * reach every device.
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
  const entry = { into: kept.id, shelf: given, moved: Object.fromEntries(moved.map((book) => [book.id, book.updatedAt])) };
  await merges.record(repository, given.id, entry);
  // No book lists the given-up shelf any more, so this deletion stamps nothing else.
  await repository.deleteShelf(given.id, true);
  const tombstone = (await repository.listShelfTombstones()).find((stone) => stone.id === given.id);
  if (tombstone) await merges.record(repository, given.id, { ...entry, at: tombstone.deletedAt });
  if (kept === pulled) await repository.putShelf(pulled);
}

/** What an answer changed of the shelves: the deletions by id with their stamps, and the shelves it carried. */
export interface AnsweredShelves {
  deleted: ReadonlyMap<string, string>;
  pulled: ReadonlyMap<string, Shelf>;
}

const latestStamp = (stamps: (string | undefined)[]) => Math.max(...stamps.map((stamp) => Date.parse(stamp ?? "")).filter(Number.isFinite));

/**
 * After an answer that deleted or renamed a shelf that this device kept for a given-up one: the given-up
 * shelf comes back unless the answer deleted it too, which the changing device does when it had merged
 * them itself; without that, the reader who changed the kept shelf never saw the given-up one in it. It comes back with the books it held that nobody has changed since the merge
 * moved them and with the books written here that name it, stamped after its tombstone and the change
 * so it wins over both everywhere, and meets a shelf of its name as a pulled shelf would.
 */
export async function restoreGivenUpShelves(repository: LibraryRepository, merges: ShelfMerges, answered: AnsweredShelves): Promise<void> {
  const touched = new Set([...answered.deleted.keys(), ...answered.pulled.keys()]);
  for (const [id, entry] of merges.givenUpInto(touched)) {
    const shelves = await repository.listShelves();
    const kept = shelves.find((shelf) => shelf.id === entry.into);
    const pulledKept = answered.pulled.get(entry.into);
    const renamed = kept && pulledKept?.name === kept.name && kept.name !== ShelfMerges.agreedName(entry) ? kept : undefined;
    const deletedAt = answered.deleted.get(entry.into);
    const deleted = !kept && deletedAt !== undefined;
    if (!renamed && !deleted) continue;
    // Any deletion of it (sent with the change, or a reader's own) keeps it gone.
    if (answered.deleted.has(id)) {
      if (renamed) await merges.agree(repository, [renamed]);
      continue;
    }
    const { shelf } = entry;
    // The kept shelf given up here too lives on in the one it went into.
    if (!shelf || merges.hasGivenUp(entry.into) || shelves.some((other) => other.id === id)) continue;
    const returned = (await repository.listBooks()).flatMap((book): Book[] => {
      const shelfIds = Array.isArray(book.shelfIds) ? book.shelfIds : [];
      const untouched = entry.moved[book.id] === book.updatedAt && shelfIds.includes(entry.into);
      if (!untouched && !shelfIds.includes(id)) return [];
      const restored = [...new Set(shelfIds.map((shelfId) => (shelfId === entry.into && untouched ? id : shelfId)))];
      return [{ ...book, shelfIds: restored, updatedAt: justAfter(book.updatedAt) }];
    });
    await merges.forget(repository, id);
    if (returned.length > 0) await repository.bulkPutBooks(returned);
    const latest = latestStamp([shelf.updatedAt, entry.at, deletedAt, renamed?.updatedAt]);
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
