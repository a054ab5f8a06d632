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
  /** The stamp of its deletion, sent at every pass while it is not held here. */
  at?: string;
  /**
   * False when the shelf was not merged but vanished here under its namesake, deleted elsewhere: the
   * reader here saw the two as one, so a deletion sent from here covers it, but nothing follows it.
   */
  merged?: boolean;
  /** The kept shelf's name as this device last sent or took it; another name here is a rename made here. */
  keptName?: string;
  /**
   * True once the reader here renamed or deleted the kept shelf after the merge (they changed the two
   * together), or an answer deleted the given-up shelf: it lives on in the kept one whatever becomes of
   * that shelf elsewhere.
   */
  covered?: boolean;
}

const isText = (value: unknown): value is string => typeof value === "string";

function readGivenUp(value: unknown): GivenUpShelf | undefined {
  if (isText(value)) return { into: value, moved: {} };
  if (!value || typeof value !== "object") return undefined;
  const { into, shelf, moved, at, merged, keptName, covered } = value as Partial<GivenUpShelf>;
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
    covered: covered === true,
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

  /** The shelves merged here, by their own id. */
  givenUp(): [string, GivenUpShelf][] {
    return [...this.given].filter(([id]) => this.merged(id));
  }

  /** The shelves given up here into `id`, through any chain of merges, merged or vanished. */
  seenAsOne(id: string): string[] {
    const found: string[] = [];
    const pending = [id];
    for (let next = pending.pop(); next !== undefined; next = pending.pop()) {
      const into = next;
      for (const [given, entry] of this.given) {
        if (entry.into !== into || given === id || found.includes(given)) continue;
        found.push(given);
        pending.push(given);
      }
    }
    return found;
  }

  /**
   * The shelf deletions to send: the tombstones; the deletion of every shelf merged here, at its own
   * stamp; and a deletion of every shelf given up into one deleted or renamed here, stamped as that
   * deletion or rename, since the reader here changed them together and a device that merged them too
   * must not take the change for one made without seeing the merge. One per shelf, at its latest
   * stamp; none for a given-up shelf held here again (it came back from elsewhere).
   */
  withCoveringDeletions(tombstones: readonly Tombstone[], shelves: readonly Shelf[]): Tombstone[] {
    const held = new Set(shelves.map((shelf) => shelf.id));
    const deletions = new Map(tombstones.map((tombstone) => [tombstone.id, tombstone]));
    const send = (id: string, deletedAt: string | undefined) => {
      const earlier = deletions.get(id);
      if (deletedAt === undefined || held.has(id) || (earlier && !(Date.parse(deletedAt) > Date.parse(earlier.deletedAt)))) return;
      deletions.set(id, { id, deletedAt });
    };
    for (const [id, entry] of this.givenUp()) send(id, entry.at);
    for (const covering of this.coveredHere(tombstones, shelves)) send(covering.id, covering.deletedAt);
    return [...deletions.values()];
  }

  /** The given-up shelves that a deletion or rename of their kept shelf made here changes with it. */
  private coveredHere(tombstones: readonly Tombstone[], shelves: readonly Shelf[]): Tombstone[] {
    const renamed = shelves.filter((shelf) =>
      [...this.given.values()].some((entry) => entry.into === shelf.id && ShelfMerges.agreedName(entry) !== shelf.name),
    );
    return [...tombstones, ...renamed.map((shelf) => ({ id: shelf.id, deletedAt: shelf.updatedAt }))].flatMap((change) =>
      this.seenAsOne(change.id).map((id) => ({ id, deletedAt: change.deletedAt })),
    );
  }

  /** Remembers the given-up shelves that this pass's deletions and renames change with their kept shelf. */
  cover(repository: LibraryRepository, tombstones: readonly Tombstone[], shelves: readonly Shelf[]): Promise<void> {
    return this.keepGone(
      repository,
      this.coveredHere(tombstones, shelves).map((covering) => covering.id),
    );
  }

  /** Remembers that these given-up shelves stay gone, whatever becomes of their kept shelf. */
  async keepGone(repository: LibraryRepository, ids: Iterable<string>): Promise<void> {
    let changed = false;
    for (const id of ids) {
      const entry = this.given.get(id);
      if (!entry || entry.covered) continue;
      entry.covered = true;
      changed = true;
    }
    if (changed) await this.save(repository);
  }

  /**
   * The pulled book with every given-up shelf id that is not a local shelf again replaced by the shelf
   * it went into, stamped one millisecond after its own stamp per step, and remembered as moved by
   * those merges; the same book when none applies.
   */
  async follow(repository: LibraryRepository, book: Book): Promise<Book> {
    if (!book.shelfIds.some((id) => this.merged(id))) return book;
    const present = new Set((await repository.listShelves()).map((shelf) => shelf.id));
    let steps = 0;
    const followed: GivenUpShelf[] = [];
    const shelfIds = book.shelfIds.map((id) => {
      let current = id;
      for (let step = 0; !present.has(current) && this.merged(current) && step <= this.given.size; step += 1) {
        followed.push(this.merged(current)!);
        current = this.merged(current)!.into;
        steps = Math.max(steps, step + 1);
      }
      return current;
    });
    if (steps === 0) return book;
    const updatedAt = justAfter(book.updatedAt, steps);
    // Moved as the merge moves the books it finds, so undoing the merge takes it back too.
    for (const entry of followed) entry.moved = { ...entry.moved, [book.id]: updatedAt };
    await this.save(repository);
    return { ...book, shelfIds: [...new Set(shelfIds)], updatedAt };
  }
}
