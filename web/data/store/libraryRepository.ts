// The one storage interface of the library, implemented by the SQLite store (desktop host) and the
// browser store (IndexedDB).
import type { Book, Goal, Shelf, Tombstone } from "../records/records";
import { failureText } from "../records/failureText";
import type { LibraryLists } from "../records/libraryLists";

export type StorageKind = "sqlite" | "indexeddb";

/** One write of a bulk change, with the effect of the single-record operation of the same name. */
export type LibraryWrite =
  | { op: "putBook"; book: Book }
  | { op: "deleteBook"; id: string; tombstone: boolean }
  | { op: "putShelf"; shelf: Shelf }
  | { op: "deleteShelf"; id: string; tombstone: boolean }
  | { op: "putGoal"; goal: Goal }
  | { op: "deleteGoal"; id: string; tombstone: boolean };

export const bookPuts = (books: readonly Book[]): LibraryWrite[] => books.map((book) => ({ op: "putBook", book }));
export const shelfPuts = (shelves: readonly Shelf[]): LibraryWrite[] => shelves.map((shelf) => ({ op: "putShelf", shelf }));
export const goalPuts = (goals: readonly Goal[]): LibraryWrite[] => goals.map((goal) => ({ op: "putGoal", goal }));
export const bookDeletes = (ids: readonly string[], tombstone = true): LibraryWrite[] => ids.map((id) => ({ op: "deleteBook", id, tombstone }));

export interface MetaEntriesOptions {
  /**
   * Every value is short (pieces emptied): the SQLite store then keeps many in flight, so they travel in
   * one message instead of a round trip per few, which for the hundreds of pieces of a large entry added
   * up to most of a second.
   */
  short?: boolean;
  /**
   * Awaited after each entry is sent, before the next is made, where the store can wait between them:
   * the SQLite store does; the browser store, whose one transaction would end while it waited, does not.
   */
  pace?: () => Promise<void>;
}

/** What a flow run in one transaction (or with its writes followed) answers: its own value and, where the store could tell them, the lists it left. */
export interface FlowTransactionResult<T> {
  value: T;
  /** The lists as a whole read right after the transaction gives them; absent when they may lack a write. */
  library?: LibraryLists;
}

export interface LibraryRepository {
  readonly kind: StorageKind;
  listBooks(): Promise<Book[]>;
  /**
   * Every book as `listBooks` gives them, read `pageSize` books at a time, so the store works on one
   * page while the page before is taken in. The pages are no single snapshot: a book written during
   * the read may show before or after that write (never twice), so a caller that must not miss a
   * write reads again when one happened meanwhile. `onPage` is given each page's books as they are
   * taken in, while the next page is read; a book rewritten during the read may come in two pages.
   * Until `first` settles (a read that goes first), a store that reads several pages at once asks for
   * no more than the next one.
   */
  listBooksInPages(pageSize: number, onPage?: (books: readonly Book[]) => void, first?: Promise<unknown>): Promise<Book[]>;
  /**
   * Where a store's reads in several steps can meet writes: a mark that moves whenever a write is sent
   * or answered, and nothing while one is under way. The same mark before and after such a read means
   * no write ran in between, so the read is one snapshot.
   */
  writeMark?(): number | undefined;
  /**
   * How many books each text value of `author` has, in no set order: with them a first page in
   * author order is found without reading every book.
   */
  countBooksByAuthor(): Promise<Map<string, number>>;
  /** The books whose `author` is one of the given texts, in `listBooks`' order. */
  listBooksByAuthors(authors: readonly string[]): Promise<Book[]>;
  getBook(id: string): Promise<Book | undefined>;
  putBook(book: Book): Promise<void>;
  bulkPutBooks(books: Book[]): Promise<void>;
  deleteBook(id: string, tombstone?: boolean): Promise<void>;
  listShelves(): Promise<Shelf[]>;
  putShelf(shelf: Shelf): Promise<void>;
  bulkPutShelves(shelves: Shelf[]): Promise<void>;
  /**
   * The reader's own deletion (tombstone true) takes the id out of every book that lists it and stamps
   * those books. A deletion that came from elsewhere (a sync pull) removes only the shelf: restamping
   * books there would make a stale copy outrank newer edits from other devices. Books may then name a
   * shelf that no longer exists; readers treat such ids as absent.
   */
  deleteShelf(id: string, tombstone?: boolean): Promise<void>;
  /**
   * The reader's own deletion of several shelves at once, as `deleteShelf` of each with its tombstone,
   * taking the ids out of the books in one pass over them instead of one pass per shelf.
   */
  deleteShelves(ids: readonly string[]): Promise<void>;
  listGoals(): Promise<Goal[]>;
  putGoal(goal: Goal): Promise<void>;
  bulkPutGoals(goals: Goal[]): Promise<void>;
  deleteGoal(id: string, tombstone?: boolean): Promise<void>;
  listTombstones(): Promise<Tombstone[]>;
  clearTombstones(ids: string[]): Promise<void>;
  listShelfTombstones(): Promise<Tombstone[]>;
  clearShelfTombstones(ids: string[]): Promise<void>;
  listGoalTombstones(): Promise<Tombstone[]>;
  clearGoalTombstones(ids: string[]): Promise<void>;
  getMeta(key: string): Promise<string | undefined>;
  setMeta(key: string, value: string): Promise<void>;
  /**
   * Each key set to its value, in order, each entry taken from the iterable only as it is sent, so few
   * large texts are held at once. The browser store writes them in one transaction: a failure (of a
   * write, or of the iterable) stores none of them. The SQLite store keeps a few in flight: after a
   * failure it sends no more and, once those sent have answered, rejects with the first failure.
   */
  setMetaEntries(entries: Iterable<readonly [key: string, value: string]>, options?: MetaEntriesOptions): Promise<void>;
  clearLibraryData(): Promise<void>;
  /**
   * The writes in list order, each with its single operation's statements or steps. The browser store
   * runs them in one transaction: a failure stores nothing of them. The SQLite store keeps many
   * statements in flight: a failure sends nothing more and rejects with the first error, keeping what
   * was written before it. A record's tombstone is cleared (or written) only once the record's own
   * statement has succeeded; writes already in flight behind the failing one still run whole, and the
   * failure is then a `PartlyWrittenError` naming them. The bulk puts behave the same. Where the store
   * can tell, `onStored` is given how many of the writes have stored so far, as they store.
   */
  applyWrites(writes: readonly LibraryWrite[], onStored?: (stored: number) => void): Promise<void>;
  /**
   * How many writes a flow hands over in one bulk write, where the store prefers its own number to the
   * few hundred that keep a browser transaction brief: the SQLite store keeps its statements flowing
   * only within one bulk write, and waited for each batch to drain before the next began.
   */
  readonly writesPerBulk?: number;
  /**
   * Whether the store reads a first page and the pages of a whole read at the same time, each page small
   * enough to take in without holding a frame up: the first page's reads then need not wait for the
   * whole read, nor the whole read for the first page's frame.
   */
  readonly readsBesideEachOther?: boolean;
  /**
   * Where the store keeps one transaction apart from every other writer (other tabs included, of any
   * version), runs a flow's read, safety backup, writes and history in one, so nothing falls between
   * them and a failure stores none of it, and answers the lists it left, so the page need not read the
   * library again. `work` is given the repository to do all of it through, and may await nothing else.
   */
  inOneTransaction?<T>(work: (repository: LibraryRepository) => Promise<T>): Promise<FlowTransactionResult<T>>;
  /**
   * Where the store cannot keep a flow apart from other writers but can tell whether one wrote: runs the
   * flow on a repository that follows the flow's own writes, and answers the lists it left when nothing
   * else wrote from the flow's start to its end, so the page need not read the library again. Each write
   * commits by itself, as it would without this.
   */
  followingOwnWrites?<T>(work: (repository: LibraryRepository) => Promise<T>): Promise<FlowTransactionResult<T>>;
}

/**
 * `work` in one transaction where the store offers it (given the repository to use), else with its own
 * writes followed where the store offers that; elsewhere on the repository itself, answering no lists.
 */
export function inOneTransactionWhereOffered<T>(
  repository: LibraryRepository,
  work: (repository: LibraryRepository) => Promise<T>,
): Promise<FlowTransactionResult<T>> {
  if (repository.inOneTransaction) return repository.inOneTransaction(work);
  if (repository.followingOwnWrites) return repository.followingOwnWrites(work);
  return work(repository).then((value) => ({ value }));
}

/**
 * A bulk write of the SQLite store that failed while later writes were already under way: those ran
 * and stored. The message is the failure's own text; `cause` is the failure as the store gave it.
 */
export class PartlyWrittenError<Step = LibraryWrite> extends Error {
  constructor(
    readonly cause: unknown,
    readonly writtenAfterFailure: readonly Step[],
  ) {
    super(failureText(cause, "A bulk write failed."));
    this.name = "PartlyWrittenError";
  }
}

/** Goals by start date, newest first, then by name; stable so equal goals keep the store's order. */
export function sortGoals(goals: Goal[], collator: Intl.Collator): Goal[] {
  return [...goals].sort((a, b) => {
    const start = String(b.startDate ?? "") < String(a.startDate ?? "") ? -1 : String(b.startDate ?? "") > String(a.startDate ?? "") ? 1 : 0;
    return start !== 0 ? start : collator.compare(String(a.name ?? ""), String(b.name ?? ""));
  });
}

export const hasValidOrder = (shelf: Shelf) => typeof shelf.order === "number" && Number.isFinite(shelf.order);

/** A copy of the book without the shelf id, stamped with the deletion time; nothing when it was not listed. */
export function withoutShelf(book: Book, shelfId: string, now: string): Book | undefined {
  return withoutShelves(book, new Set([shelfId]), now);
}

/** A copy of the book without any of the shelf ids, stamped with the deletion time; nothing when it listed none. */
export function withoutShelves(book: Book, shelfIds: ReadonlySet<string>, now: string): Book | undefined {
  const listed = Array.isArray(book.shelfIds) ? book.shelfIds : [];
  if (!listed.some((id) => shelfIds.has(id))) return undefined;
  return { ...book, shelfIds: listed.filter((id) => !shelfIds.has(id)), updatedAt: now };
}

/** A copy without keys whose value is undefined: the browser store would otherwise keep them. */
export function withoutUndefined<T extends object>(record: T): T {
  return Object.fromEntries(Object.entries(record).filter(([, value]) => value !== undefined)) as T;
}
