// The page-wide working copy of the library (books, shelves, goals) and the single-record edits that
// write to the repository first and then update the lists in memory.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import type { LibraryRepository, StorageKind } from "./libraryRepository";
import { sortShelves, type Book, type Goal, type Shelf } from "../records/records";
import { getLibraryRepository, getLibraryStoreToRead } from "./storeChoice";
import { withExistingShelves } from "../shelves/existingShelfIds";
import { afterNextFrame } from "./afterNextFrame";
import type { LibraryLists } from "../records/libraryLists";

export interface LibrarySnapshot extends LibraryLists {
  /** True until the first whole read has finished; until then the three lists are empty. */
  loading: boolean;
  /**
   * While loading, the first books of the library's opening order, for painting only: never the
   * library, so nothing counts, exports, selects or plans against them.
   */
  firstPage: Book[];
  /** Why the first whole read failed; the first page is gone then. */
  loadFailure?: unknown;
  repository?: LibraryRepository;
  storageKind?: StorageKind;
}

/** Reads the first page of the library from the store, in the order the view will show it. */
export type FirstPageReader = (repository: LibraryRepository) => Promise<Book[]>;

/**
 * Takes in a whole read as it arrives, so that what is derived from the whole library is built in the
 * waits for the store instead of after the last page. Its calls never change what the state holds.
 */
export interface WholeReadFollower {
  /** A whole read begins: what an earlier one gave is no longer the library. */
  start(): void;
  /** The shelves of this read, as the state will hold them. */
  shelves(shelves: readonly Shelf[]): void;
  /** Books of this read as they arrive; a book may come again later, its later copy being the one kept. */
  page(books: readonly Book[]): void;
  /** The lists this read gives, just before the state holds them: the whole library. */
  end(library: LibraryLists): void;
}

/** The follower with its failures kept to itself: a fault in a derivation must not fail the read. */
function guarded(follower: WholeReadFollower): WholeReadFollower {
  let failed = false;
  const call =
    <A extends unknown[]>(step: (...args: A) => void) =>
    (...args: A) => {
      if (failed) return;
      try {
        step(...args);
      } catch (error) {
        failed = true;
        console.error("Could not follow the library as it was read.", error);
      }
    };
  return {
    start: () => {
      failed = false;
      call(() => follower.start())();
    },
    shelves: call((shelves) => follower.shelves(shelves)),
    page: call((books) => follower.page(books)),
    end: call((library) => follower.end(library)),
  };
}

export interface LibraryState extends LibrarySnapshot {
  /**
   * Reads the library again. Given the lists a flow's one store transaction left (as a read right after
   * it gives them), takes those instead, unless the first load is still under way or another store is asked for.
   */
  refresh(repository?: LibraryRepository, library?: LibraryLists): Promise<void>;
  putBook(book: Book): Promise<void>;
  bulkPutBooks(books: Book[]): Promise<void>;
  deleteBook(id: string, tombstone?: boolean): Promise<void>;
  putShelf(shelf: Shelf): Promise<void>;
  bulkPutShelves(shelves: Shelf[]): Promise<void>;
  deleteShelf(id: string, tombstone?: boolean): Promise<void>;
  putGoal(goal: Goal): Promise<void>;
  deleteGoal(id: string, tombstone?: boolean): Promise<void>;
  /** The whole library once it has been read: at once when it has, else when the first whole read ends. */
  wholeLibrary(): Promise<LibraryLists>;
  /** Settles once the first page has been drawn, or the first load has ended (or failed) without one. */
  firstScreenDrawn(): Promise<void>;
  /** The lists as last read, while the store can tell it has had no write since; else nothing. */
  listsAsStored(): LibraryLists | undefined;
}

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

/** Replaces records with the same id in place and leaves the others out. */
function replaceListed(list: Book[], records: readonly Book[]): Book[] {
  const incoming = new Map(records.map((record) => [record.id, record]));
  return list.map((record) => incoming.get(record.id) ?? record);
}

/** Books per page of the whole read: small enough that one page's answer never holds the page up for long. */
export const WHOLE_READ_PAGE_BOOKS = 2000;

const wholeOf = ({ books, shelves, goals }: LibraryLists): LibraryLists => ({ books, shelves, goals });

const sameLists = (a: LibraryLists, b: LibraryLists) => a.books === b.books && a.shelves === b.shelves && a.goals === b.goals;

export class LibraryStore {
  private snapshot: LibrarySnapshot = { books: [], shelves: [], goals: [], loading: true, firstPage: [] };
  private readonly listeners = new Set<() => void>();
  private writeCounter = 0;
  private firstLoad?: Promise<void>;
  /** The last whole read's lists with the store's write mark over it, when no write landed during it. */
  private lastRead?: { lists: LibraryLists; repository: LibraryRepository; mark: number };
  private readonly follower?: WholeReadFollower;
  private firstScreenDone: () => void = () => undefined;
  private readonly firstScreen = new Promise<void>((resolve) => (this.firstScreenDone = resolve));

  constructor(
    private readonly openRepository: () => Promise<LibraryRepository> = getLibraryRepository,
    private readonly readFirstPage?: FirstPageReader,
    follower?: WholeReadFollower,
    /** The store the repository will be, for the first page to be read from before the opening ends. */
    private readonly storeToRead?: () => Promise<LibraryRepository>,
  ) {
    this.follower = follower && guarded(follower);
  }

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getSnapshot = () => this.snapshot;

  private update(change: (current: LibrarySnapshot) => Partial<LibrarySnapshot>): void {
    this.snapshot = { ...this.snapshot, ...change(this.snapshot) };
    // Lists changed since the read are no longer its lists, and it holds nothing they do not.
    if (this.lastRead && !sameLists(this.lastRead.lists, this.snapshot)) this.lastRead = undefined;
    for (const listener of this.listeners) listener();
  }

  /** The first load, started once however often it is asked for (the root may mount twice). */
  loadOnce = (): void => {
    this.firstLoad ??= this.refresh().catch((error) => {
      this.failFirstLoad(error);
      console.error("Could not load the library.", error);
    });
  };

  /** A first load that fails shows its failure, not its first page as if it were the library. */
  private failFirstLoad(error: unknown): void {
    if (this.snapshot.loading) this.update(() => ({ firstPage: [], loadFailure: error ?? new Error("Could not load the library.") }));
  }

  refresh = async (repository?: LibraryRepository, library?: LibraryLists): Promise<void> => {
    if (library && !this.snapshot.loading && (repository ?? this.snapshot.repository) === this.snapshot.repository) {
      this.takeWhole(library);
      return;
    }
    const known = repository ?? this.snapshot.repository;
    const opening = known ? Promise.resolve(known) : this.openRepository();
    // The store is made known with the first page, so the frame is drawn once for both instead of again
    // for the store alone while the page is read. A store that reads beside itself is asked for the whole
    // library at once, beside the first page's reads; elsewhere the whole read waits for the first page's
    // frame, as taking in its answer meanwhile would hold that frame up.
    const shown = this.snapshot.loading ? this.showFirstPage(known || !this.storeToRead ? opening : this.storeToRead(), opening) : undefined;
    // Settles in every case: a first page that fails or comes too late is not drawn and waited for.
    void shown?.then(this.firstScreenDone);
    const held = await opening;
    if (!held.readsBesideEachOther) await shown;
    if (held !== this.snapshot.repository) this.update(() => ({ repository: held, storageKind: held.kind }));
    let lists: LibraryLists;
    try {
      // The first page's reads go first: the whole read asks for one page at a time until it is shown.
      lists = await this.readWhole(held, shown);
    } catch (error) {
      this.failFirstLoad(error);
      throw error;
    }
    this.update(() => ({ ...lists, loading: false, firstPage: [], loadFailure: undefined }));
  };

  firstScreenDrawn = (): Promise<void> => this.firstScreen;

  /** Holds the lists as if a whole read had just given them, its follower taking them in the same way. */
  private takeWhole({ books, shelves, goals }: LibraryLists): void {
    const follower = this.follower;
    follower?.start();
    follower?.shelves(shelves);
    follower?.page(books);
    follower?.end({ books, shelves, goals });
    this.update(() => ({ books, shelves, goals, loadFailure: undefined }));
  }

  /**
   * Every change of the lists is a read or a write, and every write moves the store's mark: while it
   * stands where the last read left it, the lists are that read's, as the store would give them again.
   */
  listsAsStored = (): LibraryLists | undefined => {
    const { loading, repository } = this.snapshot;
    const read = this.lastRead;
    if (loading || !read || !sameLists(read.lists, this.snapshot) || repository !== read.repository || repository.writeMark?.() !== read.mark) return undefined;
    return wholeOf(this.snapshot);
  };

  /**
   * The store's three lists, read again when a write started or finished during the read. The books
   * come in pages: the store reads one while the page has the one before taken in.
   */
  private async readWhole(repository: LibraryRepository, first?: Promise<unknown>): Promise<LibraryLists> {
    const follower = this.follower;
    for (;;) {
      const noted = this.writeCounter;
      const mark = repository.writeMark?.();
      follower?.start();
      // Asked for in this order, as the store answers them: the first page, the shelves, the goals.
      const pages = repository.listBooksInPages(WHOLE_READ_PAGE_BOOKS, follower?.page, first);
      const sortedShelves = repository.listShelves().then((shelves) => {
        const sorted = sortShelves(shelves);
        follower?.shelves(sorted);
        return sorted;
      });
      const [books, shelves, goals] = await Promise.all([pages, sortedShelves, repository.listGoals()]);
      if (noted !== this.writeCounter) continue;
      const library = { books, shelves, goals };
      this.lastRead = mark !== undefined && repository.writeMark?.() === mark ? { lists: library, repository, mark } : undefined;
      follower?.end(library);
      return library;
    }
  }

  /**
   * After a failed write, shows what the store holds: a bulk write that fails part-way has stored
   * some of its records. While loading, the whole read to come includes them, and only the first
   * page is read again.
   */
  private async showStored(repository: LibraryRepository): Promise<void> {
    if (!this.snapshot.loading) {
      const lists = await this.readWhole(repository);
      this.update(() => lists);
      return;
    }
    if (!this.readFirstPage || this.snapshot.firstPage.length === 0) return;
    const firstPage = await this.readFirstPage(repository);
    if (this.snapshot.loading && this.snapshot.loadFailure === undefined) this.update(() => ({ firstPage }));
  }

  wholeLibrary = (): Promise<LibraryLists> =>
    new Promise((resolve, reject) => {
      const settle = () => {
        const { loading, loadFailure } = this.snapshot;
        if (loading && loadFailure === undefined) return false;
        if (loading) reject(loadFailure);
        else resolve(wholeOf(this.snapshot));
        return true;
      };
      if (settle()) return;
      const unsubscribe = this.subscribe(() => {
        if (settle()) unsubscribe();
      });
    });

  /**
   * Before the first whole read, its first page is shown (`loading` stays true): a large library
   * paints at once instead of after its whole answer has arrived. A first page that a write may have
   * made stale, or that arrives after the whole read or a failure, is dropped.
   */
  private showFirstPage(store: Promise<LibraryRepository>, opening: Promise<LibraryRepository>): Promise<void> {
    const readFirstPage = this.readFirstPage;
    if (!readFirstPage) return Promise.resolve();
    const noted = this.writeCounter;
    return store
      .then(readFirstPage)
      .then(async (books) => {
        // Read while the store may still be opening: shown only once it has opened.
        const repository = await opening;
        if (books.length === 0 || !this.snapshot.loading || this.snapshot.loadFailure !== undefined || noted !== this.writeCounter) return;
        this.update(() => ({ firstPage: books, repository, storageKind: repository.kind }));
        return afterNextFrame();
      })
      .catch(() => undefined); // the whole read reports any failure of the store
  }

  private async write(
    operation: (repository: LibraryRepository) => Promise<void>,
    applyToLists: (current: LibrarySnapshot) => Partial<LibrarySnapshot>,
    applyToFirstPage: (firstPage: Book[]) => Book[] = (firstPage) => firstPage,
  ): Promise<void> {
    const repository = this.snapshot.repository ?? (await this.openRepository());
    this.writeCounter += 1;
    try {
      await operation(repository);
      // While loading, the lists wait for the whole read, which this write's counting makes include
      // the write; a book of the first page shows its change at once.
      this.update((current) => (current.loading ? { firstPage: applyToFirstPage(current.firstPage) } : applyToLists(current)));
    } catch (error) {
      // The store's error is the answer; reading the lists again may fail too and changes nothing then.
      await this.showStored(repository).catch(() => undefined);
      throw error;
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
    return this.write(
      (r) => r.putBook(edited),
      (s) => ({ books: upsert(s.books, [edited]) }),
      (page) => replaceListed(page, [edited]),
    );
  };

  bulkPutBooks = (books: Book[]) => {
    const edited = this.withoutDeletedShelves(books);
    return this.write(
      (r) => r.bulkPutBooks(edited),
      (s) => ({ books: upsert(s.books, edited) }),
      (page) => replaceListed(page, edited),
    );
  };

  deleteBook = (id: string, tombstone = true) =>
    this.write(
      (r) => r.deleteBook(id, tombstone),
      (s) => ({ books: s.books.filter((book) => book.id !== id) }),
      (page) => page.filter((book) => book.id !== id),
    );

  putShelf = (shelf: Shelf) =>
    this.write(
      (r) => r.putShelf(shelf),
      (s) => ({ shelves: sortShelves(upsert(s.shelves, [shelf])) }),
    );

  bulkPutShelves = (shelves: Shelf[]) =>
    this.write(
      (r) => r.bulkPutShelves(shelves),
      (s) => ({ shelves: sortShelves(upsert(s.shelves, shelves)) }),
    );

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

  putGoal = (goal: Goal) =>
    this.write(
      (r) => r.putGoal(goal),
      (s) => ({ goals: upsert(s.goals, [goal]) }),
    );

  deleteGoal = (id: string, tombstone = true) =>
    this.write(
      (r) => r.deleteGoal(id, tombstone),
      (s) => ({ goals: s.goals.filter((goal) => goal.id !== id) }),
    );
}

let pageStore: LibraryStore | undefined;

/** The library state over the page's own repository, one for the page; the first call sets its first page. */
function pageLibraryStore(readFirstPage?: FirstPageReader, follower?: WholeReadFollower): LibraryStore {
  pageStore ??= new LibraryStore(getLibraryRepository, readFirstPage, follower, getLibraryStoreToRead);
  return pageStore;
}

/**
 * Starts reading the page's library before the first screen is drawn, so opening the store and the
 * first page's round trips run while the page's script is still busy drawing. `readFirstPage` reads
 * the books the window shows first; `follower` takes in each whole read as it arrives.
 */
export const startPageLibraryLoad = (readFirstPage?: FirstPageReader, follower?: WholeReadFollower): void =>
  pageLibraryStore(readFirstPage, follower).loadOnce();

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
      wholeLibrary: store.wholeLibrary,
      firstScreenDrawn: store.firstScreenDrawn,
      listsAsStored: store.listsAsStored,
    }),
    [snapshot, store],
  );
}
