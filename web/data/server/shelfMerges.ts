// What this device remembers of the same-name shelves it merged: which shelf each given-up shelf went
// into, that shelf's own record, and the books the merge moved with the stamp it gave them. Books
// pulled later that still name a given-up shelf follow it; a deletion of the kept shelf sent from here
// carries the given-up ones with it; and a deletion of the kept shelf by a device that never saw the
// merge is told apart from one by a device that did.
import type { LibraryRepository } from "../store/libraryRepository";
import type { Book, Shelf, Tombstone } from "../records/records";

/** Which shelf ids this device gave up for a same-name shelf, and the shelf each went into. */
export const mergedShelvesKey = "mergedShelves:v1";

/** A stamp `steps` milliseconds after the given one; an unreadable stamp stays as it is. */
export function justAfter(stamp: string, steps = 1): string {
  const time = Date.parse(stamp);
  return Number.isFinite(time) ? new Date(time + steps).toISOString() : stamp;
}

/** One shelf this device gave up. */
export interface GivenUpShelf {
  /** The shelf it went into. */
  into: string;
  /** Its record when it was given up (lists of older versions held only `into`). */
  shelf?: Shelf;
  /** The books the merge moved, each with the stamp the move gave it. */
  moved: Record<string, string>;
  /** The stamp of its tombstone. */
  at?: string;
  /**
   * False when the shelf was not merged but vanished here under its namesake, deleted elsewhere: the
   * reader here saw the two as one, so a deletion sent from here covers it, but nothing follows it.
   */
  merged?: boolean;
  /** The kept shelf's name as this device last sent or took it; another name here is a rename made here. */
  keptName?: string;
}

const isText = (value: unknown): value is string => typeof value === "string";

function readGivenUp(value: unknown): GivenUpShelf | undefined {
  if (isText(value)) return { into: value, moved: {} };
  if (!value || typeof value !== "object") return undefined;
  const { into, shelf, moved, at, merged, keptName } = value as Partial<GivenUpShelf>;
  if (!isText(into)) return undefined;
  const readableShelf = !!shelf && typeof shelf === "object" && isText(shelf.id) && isText(shelf.name);
  const readableMoved = !!moved && typeof moved === "object" ? Object.entries(moved).filter(([, stamp]) => isText(stamp)) : [];
  return {
    into,
    shelf: readableShelf ? shelf : undefined,
    moved: Object.fromEntries(readableMoved),
    at: isText(at) ? at : undefined,
    merged: merged !== false,
    keptName: isText(keptName) ? keptName : undefined,
  };
}

export class ShelfMerges {
  private constructor(private readonly given: Map<string, GivenUpShelf>) {}

  static async load(repository: LibraryRepository): Promise<ShelfMerges> {
    const given = new Map<string, GivenUpShelf>();
    try {
      const stored: unknown = JSON.parse((await repository.getMeta(mergedShelvesKey)) ?? "{}");
      if (stored && typeof stored === "object") {
        for (const [id, value] of Object.entries(stored)) {
          const entry = readGivenUp(value);
          if (entry) given.set(id, entry);
        }
      }
    } catch {
      // An unreadable list starts again empty; only later pulls of old books miss it.
    }
    return new ShelfMerges(given);
  }

  private save(repository: LibraryRepository): Promise<void> {
    return repository.setMeta(mergedShelvesKey, JSON.stringify(Object.fromEntries(this.given)));
  }

  async record(repository: LibraryRepository, id: string, entry: GivenUpShelf): Promise<void> {
    this.given.set(id, entry);
    await this.save(repository);
  }

  async forget(repository: LibraryRepository, id: string): Promise<void> {
    if (this.given.delete(id)) await this.save(repository);
  }

  /** Whether this device gave up that shelf, merged or vanished. */
  hasGivenUp(id: string): boolean {
    return this.given.has(id);
  }

  /** The name the given-up shelf's kept shelf had when this device last sent or took it. */
  static agreedName(entry: GivenUpShelf): string | undefined {
    return entry.keptName ?? entry.shelf?.name;
  }

  /** Takes `shelves` (sent or pulled in this pass) as the agreed names of the shelves they were given up into. */
  async agree(repository: LibraryRepository, shelves: Iterable<Shelf>): Promise<void> {
    let changed = false;
    for (const shelf of shelves) {
      for (const entry of this.given.values()) {
        if (entry.into !== shelf.id || ShelfMerges.agreedName(entry) === shelf.name) continue;
        entry.keptName = shelf.name;
        changed = true;
      }
    }
    if (changed) await this.save(repository);
  }

  private merged(id: string): GivenUpShelf | undefined {
    const entry = this.given.get(id);
    return entry?.merged !== false ? entry : undefined;
  }

  /** The shelves merged here into one of `ids`, by their own id. */
  givenUpInto(ids: ReadonlySet<string>): [string, GivenUpShelf][] {
    return [...this.given].filter(([id, entry]) => ids.has(entry.into) && this.merged(id));
  }

  /**
   * The shelf deletions to send: the tombstones, and a deletion for every shelf given up into one deleted
   * or renamed here (through any chain of merges) stamped as that deletion or rename, one per shelf at
   * its latest stamp. The reader here changed them together, so a device that merged them too must not
   * take the change for one made without seeing the merge.
   */
  withCoveringDeletions(tombstones: readonly Tombstone[], shelves: readonly Shelf[]): Tombstone[] {
    const renamed = shelves.flatMap((shelf) =>
      [...this.given.values()].some((entry) => entry.into === shelf.id && ShelfMerges.agreedName(entry) !== shelf.name)
        ? [{ id: shelf.id, deletedAt: shelf.updatedAt }]
        : [],
    );
    const deletions = new Map(tombstones.map((tombstone) => [tombstone.id, tombstone]));
    // A given-up shelf that is held here again (it came back from elsewhere) is not covered.
    const held = new Set(shelves.map((shelf) => shelf.id));
    const pending = [...tombstones, ...renamed];
    for (let next = pending.pop(); next; next = pending.pop()) {
      const into = next.id;
      for (const [id] of [...this.given].filter(([, entry]) => entry.into === into)) {
        const earlier = deletions.get(id);
        if (held.has(id) || (earlier && !(Date.parse(next.deletedAt) > Date.parse(earlier.deletedAt)))) continue;
        const covering = { id, deletedAt: next.deletedAt };
        deletions.set(id, covering);
        pending.push(covering);
      }
    }
    return [...deletions.values()];
  }

  /**
   * The pulled book with every given-up shelf id that is not a local shelf again replaced by the shelf
   * it went into, stamped one millisecond after its own stamp per step; the same book when none applies.
   */
  async follow(repository: LibraryRepository, book: Book): Promise<Book> {
    if (!book.shelfIds.some((id) => this.merged(id))) return book;
    const present = new Set((await repository.listShelves()).map((shelf) => shelf.id));
    let steps = 0;
    const shelfIds = book.shelfIds.map((id) => {
      let current = id;
      for (let step = 0; !present.has(current) && this.merged(current) && step <= this.given.size; step += 1) {
        current = this.merged(current)!.into;
        steps = Math.max(steps, step + 1);
      }
      return current;
    });
    return steps === 0 ? book : { ...book, shelfIds: [...new Set(shelfIds)], updatedAt: justAfter(book.updatedAt, steps) };
  }
}
