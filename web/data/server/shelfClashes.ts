// How a pulled shelf that carries the name of another local shelf is resolved, the same way on every
// device whichever meets the clash first: two manual shelves become one (the books of the one given
// up move to the kept one, and later pulls of books that still name it follow), and otherwise the
// smart shelf, or the later made of two smart ones, takes a counted name. What the pass changes here
// is stamped just after the record's own stamp, so it reaches the other devices but loses against
// any edit a reader made after that stamp.
import type { LibraryRepository } from "../store/libraryRepository";
import { isSmartShelf, type Book, type Shelf } from "../records/records";

/** Which shelf ids this device gave up for a same-name shelf, and the shelf each went into. */
export const mergedShelvesKey = "mergedShelves:v1";

/** A stamp `steps` milliseconds after the given one; an unreadable stamp stays as it is. */
export function justAfter(stamp: string, steps = 1): string {
  const time = Date.parse(stamp);
  return Number.isFinite(time) ? new Date(time + steps).toISOString() : stamp;
}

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

/** The merges this device made, kept across passes so books pulled later that name a given-up shelf follow it. */
export class ShelfMerges {
  private constructor(private readonly into: Map<string, string>) {}

  static async load(repository: LibraryRepository): Promise<ShelfMerges> {
    const into = new Map<string, string>();
    try {
      const stored: unknown = JSON.parse((await repository.getMeta(mergedShelvesKey)) ?? "{}");
      if (stored && typeof stored === "object") {
        for (const [from, to] of Object.entries(stored)) if (typeof to === "string") into.set(from, to);
      }
    } catch {
      // An unreadable list starts again empty; only later pulls of old books miss it.
    }
    return new ShelfMerges(into);
  }

  async record(repository: LibraryRepository, given: string, kept: string): Promise<void> {
    this.into.set(given, kept);
    await repository.setMeta(mergedShelvesKey, JSON.stringify(Object.fromEntries(this.into)));
  }

  /**
   * The pulled book with every given-up shelf id that is not a local shelf again replaced by the shelf
   * it went into, stamped one millisecond after its own stamp per step; the same book when none applies.
   */
  async follow(repository: LibraryRepository, book: Book): Promise<Book> {
    if (!book.shelfIds.some((id) => this.into.has(id))) return book;
    const present = new Set((await repository.listShelves()).map((shelf) => shelf.id));
    let steps = 0;
    const shelfIds = book.shelfIds.map((id) => {
      let current = id;
      for (let step = 0; !present.has(current) && this.into.has(current) && step <= this.into.size; step += 1) {
        current = this.into.get(current)!;
        steps = Math.max(steps, step + 1);
      }
      return current;
    });
    return steps === 0 ? book : { ...book, shelfIds: [...new Set(shelfIds)], updatedAt: justAfter(book.updatedAt, steps) };
  }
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
  await merges.record(repository, given.id, kept.id);
  // No book lists the given-up shelf any more, so this deletion stamps nothing else.
  await repository.deleteShelf(given.id, true);
  if (kept === pulled) await repository.putShelf(pulled);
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
