// The page-wide working copy of the library (books, shelves, goals) and the single-record edits that
// write to the repository first and then update the lists in memory.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { LibraryRepository, StorageKind } from "./libraryRepository";
import { sortShelves, type Book, type Goal, type Shelf } from "../records/records";
import { getLibraryRepository } from "./storeChoice";
import { withExistingShelves } from "../shelves/existingShelfIds";

export interface LibrarySnapshot {
  books: Book[];
  shelves: Shelf[];
  goals: Goal[];
  loading: boolean;
  repository?: LibraryRepository;
  storageKind?: StorageKind;
}

export interface LibraryState extends LibrarySnapshot {
  refresh(repository?: LibraryRepository): Promise<void>;
  putBook(book: Book): Promise<void>;
  bulkPutBooks(books: Book[]): Promise<void>;
  deleteBook(id: string, tombstone?: boolean): Promise<void>;
  putShelf(shelf: Shelf): Promise<void>;
  bulkPutShelves(shelves: Shelf[]): Promise<void>;
  deleteShelf(id: string, tombstone?: boolean): Promise<void>;
  putGoal(goal: Goal): Promise<void>;
  deleteGoal(id: string, tombstone?: boolean): Promise<void>;
}

/**
 * How many books the first paint shows while the whole library is still being read, unless the page
 * says how many its window shows: a screenful of cards or rows on a large display. The rest follows a
 * frame later.
 */
export const FIRST_PAGE_BOOKS = 48;

/** Replaces records with the same id in place and appends the new ones in the order given. */
function upsert<T extends { id: string }>(list: T[], records: T[]): T[] {
  const incoming = new Map(records.map((record) => [record.id, record]));
  const next = list.map((record) => {
    const replacement = incoming.get(record.id);
    if (replacement) incoming.delete(record.id);
    return replacement ?? record;
  });
  return [...next, ...incoming.values()];
}

export class LibraryStore {
  private snapshot: LibrarySnapshot = { books: [], shelves: [], goals: [], loading: true };
  private readonly listeners = new Set<() => void>();
  private writeCounter = 0;
  private firstLoad?: Promise<void>;

  constructor(
    private readonly openRepository: () => Promise<LibraryRepository> = getLibraryRepository,
    private readonly firstPageBooks = FIRST_PAGE_BOOKS,
  ) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.snapshot;

  private update(change: (current: LibrarySnapshot) => Partial<LibrarySnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change(this.snapshot) };
    for (const listener of this.listeners) listener();
  }

  /** The first load, started once however often it is asked for (the root may mount twice). */
  loadOnce = (): void => {
    this.firstLoad ??= this.refresh().catch((error) => console.error("Could not load the library.", error));
  };

  refresh = async (repository?: LibraryRepository): Promise<void> => {
    const held = repository ?? this.snapshot.repository ?? (await this.openRepository());
    if (held !== this.snapshot.repository) this.update(() => ({ repository: held, storageKind: held.kind }));
    // The whole read is asked for once the first page has its frame: taking in its answer meanwhile
    // would hold that frame up.
    if (this.snapshot.loading) await this.showFirstPage(held);
    for (;;) {
      const noted = this.writeCounter;
      const [books, shelves, goals] = await Promise.all([held.listBooks(), held.listShelves(), held.listGoals()]);
      if (noted === this.writeCounter) {
        this.update(() => ({ books, goals, shelves: sortShelves(shelves), loading: false }));
        return;
      }
    }
  };

  /**
   * Before the first whole read, the first books are shown (`loading` stays true): a large library
   * paints at once instead of after its whole answer has arrived. Any write or finished read since
   * makes this first page stale, and then it is dropped.
   */
  private showFirstPage(repository: LibraryRepository): Promise<void> {
    const noted = this.writeCounter;
    return repository
      .listFirstBooks(this.firstPageBooks)
      .then((books) => {
        if (books.length === 0 || !this.snapshot.loading || this.snapshot.books.length > 0 || noted !== this.writeCounter) return;
        this.update(() => ({ books }));
        return afterNextFrame();
      })
      .catch(() => undefined); // the whole read reports any failure of the store
  }

  private async write(
    operation: (repository: LibraryRepository) => Promise<void>,
    applyToLists: (current: LibrarySnapshot) => Partial<LibrarySnapshot>,
  ): Promise<void> {
    const repository = this.snapshot.repository ?? (await this.openRepository());
    this.writeCounter += 1;
    try {
      await operation(repository);
      this.update(applyToLists);
    } finally {
      this.writeCounter += 1;
    }
  }

  /** A reader's edit drops the ids of shelves deleted elsewhere; before the first load no shelf is known yet. */
  private withoutDeletedShelves(books: Book[]): Book[] {
    if (this.snapshot.loading) return books;
    const known = new Set(this.snapshot.shelves.map((shelf) => shelf.id));
    return books.map((book) => withExistingShelves(book, known));
  }

  putBook = (book: Book) => {
    const [edited] = this.withoutDeletedShelves([book]);
    return this.write((r) => r.putBook(edited), (s) => ({ books: upsert(s.books, [edited]) }));
  };

  bulkPutBooks = (books: Book[]) => {
    const edited = this.withoutDeletedShelves(books);
    return this.write((r) => r.bulkPutBooks(edited), (s) => ({ books: upsert(s.books, edited) }));
  };

  deleteBook = (id: string, tombstone = true) =>
    this.write((r) => r.deleteBook(id, tombstone), (s) => ({ books: s.books.filter((book) => book.id !== id) }));

  putShelf = (shelf: Shelf) =>
    this.write((r) => r.putShelf(shelf), (s) => ({ shelves: sortShelves(upsert(s.shelves, [shelf])) }));

  bulkPutShelves = (shelves: Shelf[]) =>
    this.write((r) => r.bulkPutShelves(shelves), (s) => ({ shelves: sortShelves(upsert(s.shelves, shelves)) }));

  deleteShelf = (id: string, tombstone = true) =>
    this.write(
      (r) => r.deleteShelf(id, tombstone),
      (s) => ({
        shelves: s.shelves.filter((shelf) => shelf.id !== id),
        // A deletion from elsewhere leaves the books as they are, like the store does.
        books: s.books.map((book) =>
          tombstone && Array.isArray(book.shelfIds) && book.shelfIds.includes(id)
            ? { ...book, shelfIds: book.shelfIds.filter((shelfId) => shelfId !== id) }
            : book,
        ),
      }),
    );

  putGoal = (goal: Goal) => this.write((r) => r.putGoal(goal), (s) => ({ goals: upsert(s.goals, [goal]) }));

  deleteGoal = (id: string, tombstone = true) =>
    this.write((r) => r.deleteGoal(id, tombstone), (s) => ({ goals: s.goals.filter((goal) => goal.id !== id) }));
}

let pageStore: LibraryStore | undefined;

/** The library state over the page's own repository, one for the page; the first call sets its first page. */
function pageLibraryStore(firstPageBooks?: number): LibraryStore {
  pageStore ??= new LibraryStore(getLibraryRepository, firstPageBooks);
  return pageStore;
}

/**
 * Starts reading the page's library before the first screen is drawn, so opening the store and the
 * first page's round trips run while the page's script is still busy drawing. `firstPageBooks` is
 * how many books the window shows at once.
 */
export const startPageLibraryLoad = (firstPageBooks?: number): void => pageLibraryStore(firstPageBooks).loadOnce();

/**
 * Settles once the page has drawn a frame, so a change just shown is painted before the next long
 * piece of work. A hidden page draws no frames: it does not wait, nor for long if it is hidden meanwhile.
 */
function afterNextFrame(): Promise<void> {
  if (typeof requestAnimationFrame !== "function" || document.visibilityState === "hidden") return Promise.resolve();
  return new Promise((resolve) => {
    const hiddenPageWait = setTimeout(resolve, 1000);
    requestAnimationFrame(() =>
      setTimeout(() => {
        clearTimeout(hiddenPageWait);
        resolve();
      }, 0),
    );
  });
}

/** The library state of the calling view; the first showing starts the first load, once. */
export function useLibrary(openRepository?: () => Promise<LibraryRepository>): LibraryState {
  const [store] = useState(() => (openRepository ? new LibraryStore(openRepository) : pageLibraryStore()));
  const snapshot = useSyncExternalStore(store.subscribe, store.getSnapshot);
  useEffect(() => store.loadOnce(), [store]);
  return useMemo(
    () => ({
      ...snapshot,
      refresh: store.refresh,
      putBook: store.putBook,
      bulkPutBooks: store.bulkPutBooks,
      deleteBook: store.deleteBook,
      putShelf: store.putShelf,
      bulkPutShelves: store.bulkPutShelves,
      deleteShelf: store.deleteShelf,
      putGoal: store.putGoal,
      deleteGoal: store.deleteGoal,
    }),
    [snapshot, store],
  );
}
