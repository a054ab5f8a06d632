// The library kept in the browser's IndexedDB database "leafmark", with every schema version since
// the first so that databases written by earlier versions open and upgrade in one go.
import Dexie, { cmp, type Table, type Transaction } from "dexie";
import type { FlowTransactionResult, LibraryRepository, LibraryWrite } from "./libraryRepository";
import { hasValidOrder, sortGoals, withoutShelf, withoutShelves, withoutUndefined } from "./libraryRepository";
import { normalizeBook, normalizeGoal, normalizeOwnedBook, sortShelves, type Book, type Goal, type Shelf, type Tombstone } from "../records/records";
import type { BrowserStoreSnapshot } from "./sqliteRepository";
import { sharedCollator } from "../records/textKeys";
import { nowIso, systemClock, type Clock } from "../records/clock";
import { BROWSER_DATABASE_NAME } from "./browserDatabaseName";
import { TransactionLibrary } from "./transactionLibrary";
import { queueBookkeeping } from "./bookkeepingQueue";
import type { LibraryLists } from "../records/libraryLists";

export { BROWSER_DATABASE_NAME };

interface MetaEntry {
  key: string;
  value: string;
}

type StoredBook = Record<string, unknown>;

/** Fills the list fields that early records lacked. */
function upgradeBookLists(book: StoredBook, withShelfIds: boolean): void {
  if (book.additionalAuthors == null) book.additionalAuthors = [];
  if (book.tags == null) book.tags = [];
  if (!Array.isArray(book.readDates)) book.readDates = book.dateRead ? [book.dateRead] : [];
  if (withShelfIds && book.shelfIds == null) book.shelfIds = [];
}

const upgradeBooks = (withShelfIds: boolean) => (tx: Transaction) =>
  tx
    .table("books")
    .toCollection()
    .modify((book: StoredBook) => upgradeBookLists(book, withShelfIds));

class LeafmarkDatabase extends Dexie {
  books!: Table<Book, string>;
  shelves!: Table<Shelf, string>;
  goals!: Table<Goal, string>;
  tombstones!: Table<Tombstone, string>;
  shelfTombstones!: Table<Tombstone, string>;
  goalTombstones!: Table<Tombstone, string>;
  meta!: Table<MetaEntry, string>;

  constructor(indexedDB?: IDBFactory, keyRange?: typeof IDBKeyRange) {
    super(BROWSER_DATABASE_NAME, indexedDB ? { indexedDB, IDBKeyRange: keyRange } : undefined);
    const booksV2 = "id, title, author, series, status, owned, rating, dateAdded, updatedAt, *tags, *readDates";
    this.version(1).stores({ books: "id, title, author, status, owned, rating, dateAdded, updatedAt, *tags" });
    this.version(2).stores({ books: booksV2 }).upgrade(upgradeBooks(false));
    this.version(3).stores({ tombstones: "id, deletedAt", meta: "key" });
    this.version(4)
      .stores({ books: `${booksV2}, *shelfIds`, shelves: "id, &name, updatedAt", shelfTombstones: "id, deletedAt" })
      .upgrade(upgradeBooks(true));
    this.version(5).stores({ goals: "id, metric, startDate, endDate, updatedAt", goalTombstones: "id, deletedAt" });
  }
}

/** The books store's own order: by id, as IndexedDB compares text keys. */
const inKeyOrder = (a: Book, b: Book) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0);

/**
 * Inside the caller's transaction, deletes the tombstones of the ids: only those stored when the store
 * holds few, found from one read of its keys, since each deletion is a request of its own and a bulk
 * write of records that were never deleted would otherwise ask once per record for nothing.
 */
async function clearTombstonesOf(tombstones: Table<Tombstone, string>, ids: readonly string[]): Promise<void> {
  const stored = await tombstones.count();
  if (stored === 0) return;
  if (stored > ids.length * 4) {
    await tombstones.bulkDelete([...ids]);
    return;
  }
  const present = new Set(await tombstones.toCollection().primaryKeys());
  const cleared = ids.filter((id) => present.has(id));
  if (cleared.length > 0) await tombstones.bulkDelete(cleared);
}

const requestResult = <T>(request: IDBRequest<T>) =>
  new Promise<T>((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });

type IndexEntry = { key: IDBValidKey; primaryKey: IDBValidKey };

/** An index of a browser that reads records with their keys, in any direction, in one request. */
type RecordReadingIndex = IDBIndex & {
  getAllRecords?(options: { direction: IDBCursorDirection; count: number }): IDBRequest<IndexEntry[]>;
};

/**
 * Each distinct key of the index with the first primary key filed under it, in index order. Where the
 * browser can, the first `atOnce` keys come in one request: each cursor step is a round trip whose
 * answer waits for the page's thread, which is busy drawing the first screen meanwhile. The request
 * also reads each key's first record, so a cursor walks any keys after those.
 */
async function firstEntryOfEachKey(index: IDBIndex, keyRange: typeof IDBKeyRange, atOnce: number): Promise<IndexEntry[]> {
  const entries: IndexEntry[] = [];
  const reading = index as RecordReadingIndex;
  let range: IDBKeyRange | null = null;
  if (typeof reading.getAllRecords === "function") {
    const records = await requestResult(reading.getAllRecords({ direction: "nextunique", count: atOnce }));
    for (const { key, primaryKey } of records) entries.push({ key, primaryKey });
    if (records.length < atOnce) return entries;
    range = keyRange.lowerBound(records[records.length - 1].key, true);
  }
  const request = index.openKeyCursor(range, "nextunique");
  return new Promise((resolve, reject) => {
    request.onsuccess = () => {
      const cursor = request.result;
      if (!cursor) return resolve(entries);
      entries.push({ key: cursor.key, primaryKey: cursor.primaryKey });
      cursor.continue();
    };
    request.onerror = () => reject(request.error);
  });
}

export interface IndexedDbOptions {
  indexedDB?: IDBFactory;
  IDBKeyRange?: typeof IDBKeyRange;
  clock?: Clock;
  /** How many authors the author count reads in one request where the browser can (their first books come along). */
  authorsAtOnce?: number;
}

/**
 * Most libraries' authors in one request. Not every author: the request reads each one's first book,
 * and for 12,500 authors (50,000 books) that took three times as long as the cursor.
 */
const AUTHORS_AT_ONCE = 300;

/** Meta puts of one transaction left unanswered while the next entry is made. */
const META_PUTS_IN_FLIGHT = 4;

/**
 * Puts each entry into the store as the puts before it are answered, a few in flight; `ended` is called
 * once every put has been answered, `failed` when making an entry threw or a put failed (nothing more
 * is put then).
 */
function putEntriesInFlight(
  meta: IDBObjectStore,
  entries: Iterable<readonly [key: string, value: string]>,
  ended: () => void,
  failed: (error: unknown) => void,
): void {
  const iterator = entries[Symbol.iterator]();
  let done = false;
  let unanswered = 0;
  const putNext = () => {
    if (done) return;
    try {
      const next = iterator.next();
      done = next.done === true;
      if (next.done) {
        if (unanswered === 0) ended();
        return;
      }
      unanswered += 1;
      const request = meta.put({ key: next.value[0], value: next.value[1] });
      request.onsuccess = () => {
        unanswered -= 1;
        if (done && unanswered === 0) ended();
        else putNext();
      };
      request.onerror = () => {
        done = true;
        failed(request.error);
      };
    } catch (error) {
      done = true;
      failed(error);
    }
  };
  for (let put = 0; put < META_PUTS_IN_FLIGHT; put += 1) putNext();
}

/** A flow transaction under way: whether a write came from outside it meanwhile. */
interface OpenFlow {
  writesOutside: boolean;
}

type Tables = Pick<LeafmarkDatabase, "books" | "shelves" | "goals" | "tombstones" | "shelfTombstones" | "goalTombstones" | "meta">;
const TABLE_NAMES = ["books", "shelves", "goals", "tombstones", "shelfTombstones", "goalTombstones", "meta"] as const;

export class IndexedDbRepository implements LibraryRepository, BrowserStoreSnapshot {
  readonly kind = "indexeddb" as const;
  private readonly db: LeafmarkDatabase;
  private readonly clock: Clock;
  private readonly keyRange: typeof IDBKeyRange;
  private readonly authorsAtOnce: number;
  /** On the repository: the flow transaction under way, if any. */
  private openFlow?: OpenFlow;
  /** On a flow's view of the repository: its transaction, and the library as that transaction sees it. */
  private readonly flow?: { transaction: Transaction; library: TransactionLibrary };

  constructor(options: IndexedDbOptions = {}) {
    this.db = new LeafmarkDatabase(options.indexedDB, options.IDBKeyRange);
    this.clock = options.clock ?? systemClock;
    this.keyRange = options.IDBKeyRange ?? globalThis.IDBKeyRange;
    this.authorsAtOnce = Math.max(1, options.authorsAtOnce ?? AUTHORS_AT_ONCE);
  }

  close(): void {
    this.db.close();
  }

  listBooksInKeyOrder = () => this.tables.books.toArray();
  listShelvesAsStored = () => this.tables.shelves.toArray();
  listGoalsAsStored = () => this.tables.goals.toArray();

  /** The tables, those of the flow's transaction in a flow's view. */
  private get tables(): Tables {
    const transaction = this.flow?.transaction;
    if (!transaction) return this.db;
    return Object.fromEntries(TABLE_NAMES.map((name) => [name, transaction.table(name)])) as unknown as Tables;
  }

  /** `body` in a read-write transaction over the tables; in a flow's view, within the flow's. */
  private async within<T>(tables: readonly (keyof Tables)[], body: () => Promise<T>): Promise<T> {
    if (this.flow) return body();
    if (this.openFlow) this.openFlow.writesOutside = true;
    return this.db.transaction("rw", tables, body);
  }

  /** The library as the flow's transaction sees it, in a flow's view. */
  private get held(): TransactionLibrary | undefined {
    return this.flow?.library;
  }

  /**
   * One read-write transaction over every store, which IndexedDB keeps apart from every other tab's
   * writes: no write can fall between the flow's read of the library, its safety backup, its writes and
   * its history. `work` is given a view of this repository whose every call goes into that transaction,
   * and must await nothing but that view (an await of anything else lets the transaction end). The
   * library is read once as the transaction begins; the view answers the three lists from it, and its
   * writes change it as they change the store, so the lists answered are those a whole read right after
   * the commit gives. None are answered when this repository was asked for a write meanwhile (it waits
   * for the transaction, so those lists would lack it).
   */
  async inOneTransaction<T>(work: (repository: LibraryRepository) => Promise<T>): Promise<FlowTransactionResult<T>> {
    const openFlow: OpenFlow = { writesOutside: false };
    let running: Promise<readonly [T, LibraryLists | undefined]> | undefined;
    // Begun in the bookkeeping queue once every earlier change there has settled: a later change then
    // reads and writes after this transaction, never across it.
    await queueBookkeeping(
      this,
      () =>
        new Promise<void>((begun) => {
          this.openFlow = openFlow;
          running = this.db.transaction("rw", [...TABLE_NAMES], async (transaction) => {
            begun();
            const [books, shelves, goals] = await Promise.all(["books", "shelves", "goals"].map((name) => transaction.table(name).toArray()));
            const view: IndexedDbRepository = Object.create(this, {
              flow: { value: { transaction, library: new TransactionLibrary(books as Book[], shelves as Shelf[], goals as Goal[]) } },
            });
            const answer = await work(view);
            // As a read after the commit would: shelves without a valid order are numbered and stored so.
            await view.listShelves();
            return [answer, view.held?.lists()] as const;
          });
          running.catch(() => begun());
        }),
    );
    try {
      const [value, library] = await (running as Promise<readonly [T, LibraryLists | undefined]>);
      return openFlow.writesOutside ? { value } : { value, library };
    } finally {
      if (this.openFlow === openFlow) this.openFlow = undefined;
    }
  }

  async listBooks(): Promise<Book[]> {
    const held = this.held;
    if (held) return held.listBooks();
    // The store hands over copies of its own, so each is normalised in place.
    return (await this.tables.books.toArray()).map(normalizeOwnedBook);
  }

  async listBooksInPages(pageSize: number, onPage?: (books: readonly Book[]) => void): Promise<Book[]> {
    const limit = Math.max(1, Math.floor(pageSize));
    const held = this.held;
    if (held) {
      const all = held.listBooks();
      for (let start = 0; start < all.length; start += limit) onPage?.(all.slice(start, start + limit));
      return all;
    }
    const books: Book[] = [];
    let page = await this.tables.books.orderBy(":id").limit(limit).toArray();
    for (;;) {
      // The next page is asked for before this one is taken in.
      const next =
        page.length < limit
          ? undefined
          : this.tables.books
              .where(":id")
              .above(page[page.length - 1].id)
              .limit(limit)
              .toArray();
      next?.catch(() => undefined);
      const taken: Book[] = [];
      for (const book of page) taken.push(normalizeOwnedBook(book));
      for (const book of taken) books.push(book);
      onPage?.(taken);
      if (!next) return books;
      page = await next;
    }
  }

  /** The books' author index in a read transaction of its own, for requests asked at once. */
  private async authorIndex(): Promise<IDBIndex> {
    const flowTransaction = this.flow?.transaction;
    if (flowTransaction) return flowTransaction.idbtrans.objectStore("books").index("author");
    await this.db.open();
    return this.db.backendDB().transaction("books", "readonly").objectStore("books").index("author");
  }

  /**
   * From the author index, in one transaction: its primary keys in index order (one request) and the
   * first book of each author (a request for the first authors where the browser can, then a cursor
   * step per author, never one per book); an author's books run from its first book to the next author's.
   */
  async countBooksByAuthor(): Promise<Map<string, number>> {
    const index = await this.authorIndex();
    const [primaryKeys, firsts] = await Promise.all([requestResult(index.getAllKeys()), firstEntryOfEachKey(index, this.keyRange, this.authorsAtOnce)]);
    const counts = new Map<string, number>();
    let start = 0;
    for (const [position, { key }] of firsts.entries()) {
      const next = firsts[position + 1];
      let end = next ? start + 1 : primaryKeys.length;
      while (next && end < primaryKeys.length && cmp(primaryKeys[end], next.primaryKey) !== 0) end += 1;
      if (typeof key === "string") counts.set(key, end - start);
      start = end;
    }
    return counts;
  }

  async listBooksByAuthors(authors: readonly string[]): Promise<Book[]> {
    const index = await this.authorIndex();
    // A request per author, all asked at once in one transaction, rather than a cursor that steps from one to the next.
    const books = (await Promise.all([...new Set(authors)].map((author) => requestResult<Book[]>(index.getAll(author))))).flat();
    // The index gives them by author; the store's key order is that of the ids.
    return books.sort(inKeyOrder).map(normalizeBook);
  }

  async getBook(id: string): Promise<Book | undefined> {
    const book = await this.tables.books.get(id);
    return book ? normalizeBook(book) : undefined;
  }

  async putBook(book: Book): Promise<void> {
    const held = this.held;
    await this.within(["books", "tombstones"], async () => {
      const stored = withoutUndefined(normalizeBook(book));
      await this.tables.books.put(stored);
      await this.tables.tombstones.delete(stored.id);
      held?.putBooks([stored]);
    });
  }

  async bulkPutBooks(books: Book[]): Promise<void> {
    const held = this.held;
    await this.within(["books", "tombstones"], async () => {
      const stored = books.map((book) => withoutUndefined(normalizeBook(book)));
      await this.tables.books.bulkPut(stored);
      await clearTombstonesOf(
        this.tables.tombstones,
        stored.map((book) => book.id),
      );
      held?.putBooks(stored);
    });
  }

  async deleteBook(id: string, tombstone = true): Promise<void> {
    const held = this.held;
    await this.within(["books", "tombstones"], async () => {
      await this.tables.books.delete(id);
      if (tombstone) await this.tables.tombstones.put({ id, deletedAt: nowIso(this.clock) });
      held?.deleteBooks([id]);
    });
  }

  async listShelves(): Promise<Shelf[]> {
    const held = this.held;
    const shelves = held ? held.shelvesAsStored() : await this.tables.shelves.toArray();
    const sorted = sortShelves(shelves);
    if (!shelves.every(hasValidOrder)) {
      await this.tables.shelves.bulkPut(sorted);
      held?.putShelves(sorted);
    }
    return sorted;
  }

  /** One transaction: a shelf refused (a name another shelf has) clears no tombstone. */
  async putShelf(shelf: Shelf): Promise<void> {
    const held = this.held;
    await this.within(["shelves", "shelfTombstones"], async () => {
      const stored = withoutUndefined(shelf);
      await this.tables.shelves.put(stored);
      await this.tables.shelfTombstones.delete(shelf.id);
      held?.putShelves([stored]);
    });
  }

  /** One transaction: a shelf refused stores none of them and clears no tombstone. */
  async bulkPutShelves(shelves: Shelf[]): Promise<void> {
    const held = this.held;
    await this.within(["shelves", "shelfTombstones"], async () => {
      const stored = shelves.map(withoutUndefined);
      await this.tables.shelves.bulkPut(stored);
      await clearTombstonesOf(
        this.tables.shelfTombstones,
        shelves.map((shelf) => shelf.id),
      );
      held?.putShelves(stored);
    });
  }

  async deleteShelf(id: string, tombstone = true): Promise<void> {
    const held = this.held;
    const now = nowIso(this.clock);
    await this.within(["books", "shelves", "shelfTombstones"], async () => {
      if (tombstone) {
        const changed = (await this.booksListingAny([id])).map((book) => withoutShelf(book, id, now)).filter((book): book is Book => book !== undefined);
        if (changed.length > 0) await this.tables.books.bulkPut(changed);
      }
      await this.tables.shelves.delete(id);
      if (tombstone) await this.tables.shelfTombstones.put({ id, deletedAt: now });
      held?.deleteShelves([id], tombstone, now);
    });
  }

  /**
   * The stored books whose shelf list may hold one of the ids, found through the shelf-list index
   * rather than by reading every book: each book once, in key order. The index also names a book whose
   * stored list is a bare id rather than a list, so the caller still decides by its own rule.
   */
  private async booksListingAny(ids: readonly string[]): Promise<Book[]> {
    const found = await this.tables.books
      .where("shelfIds")
      .anyOf([...ids])
      .toArray();
    const byId = new Map(found.map((book) => [book.id, book]));
    return [...byId.values()].sort(inKeyOrder);
  }

  async listGoals(): Promise<Goal[]> {
    return sortGoals((await this.tables.goals.toArray()).map(normalizeGoal), sharedCollator());
  }

  async putGoal(goal: Goal): Promise<void> {
    await this.bulkPutGoals([goal]);
  }

  async bulkPutGoals(goals: Goal[]): Promise<void> {
    const held = this.held;
    await this.within(["goals", "goalTombstones"], async () => {
      const stored = goals.map((goal) => withoutUndefined(normalizeGoal(goal)));
      await this.tables.goals.bulkPut(stored);
      await clearTombstonesOf(
        this.tables.goalTombstones,
        stored.map((goal) => goal.id),
      );
      held?.putGoals(stored);
    });
  }

  async deleteGoal(id: string, tombstone = true): Promise<void> {
    const held = this.held;
    await this.within(["goals", "goalTombstones"], async () => {
      await this.tables.goals.delete(id);
      if (tombstone) await this.tables.goalTombstones.put({ id, deletedAt: nowIso(this.clock) });
      held?.deleteGoals([id]);
    });
  }

  async deleteShelves(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    const held = this.held;
    const now = nowIso(this.clock);
    const gone = new Set(ids);
    await this.within(["books", "shelves", "shelfTombstones"], async () => {
      const changed = (await this.booksListingAny(ids)).map((book) => withoutShelves(book, gone, now)).filter((book): book is Book => book !== undefined);
      if (changed.length > 0) await this.tables.books.bulkPut(changed);
      await this.tables.shelves.bulkDelete([...ids]);
      await this.tables.shelfTombstones.bulkPut(ids.map((id) => ({ id, deletedAt: now })));
      held?.deleteShelves(ids, true, now);
    });
  }

  listTombstones = () => this.tables.tombstones.toArray();
  listShelfTombstones = () => this.tables.shelfTombstones.toArray();
  listGoalTombstones = () => this.tables.goalTombstones.toArray();

  async clearTombstones(ids: string[]): Promise<void> {
    await this.tables.tombstones.bulkDelete(ids);
  }

  async clearShelfTombstones(ids: string[]): Promise<void> {
    await this.tables.shelfTombstones.bulkDelete(ids);
  }

  async clearGoalTombstones(ids: string[]): Promise<void> {
    await this.tables.goalTombstones.bulkDelete(ids);
  }

  async getMeta(key: string): Promise<string | undefined> {
    return (await this.tables.meta.get(key))?.value;
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.tables.meta.put({ key, value });
  }

  /**
   * One transaction, where a write each took a commit of its own: about twenty pieces of a backup took
   * two to three times as long one transaction each. A few puts are left unanswered, each answer taking
   * the next entry, so the page makes one while the store takes another in. The database's own
   * transaction rather than the library's: its zone would stay with a caller whose entries failed.
   */
  async setMetaEntries(entries: Iterable<readonly [key: string, value: string]>): Promise<void> {
    const flowTransaction = this.flow?.transaction;
    if (flowTransaction) return new Promise((resolve, reject) => putEntriesInFlight(flowTransaction.idbtrans.objectStore("meta"), entries, resolve, reject));
    if (this.openFlow) this.openFlow.writesOutside = true;
    await this.db.open();
    const transaction = this.db.backendDB().transaction("meta", "readwrite");
    let failure: { error: unknown } | undefined;
    const ended = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(failure ? failure.error : transaction.error);
    });
    putEntriesInFlight(
      transaction.objectStore("meta"),
      entries,
      () => undefined,
      (error) => {
        failure ??= { error };
        transaction.abort();
      },
    );
    await ended;
  }

  /**
   * The writes in order, in one transaction, so a failure stores none of them; a run of puts of one
   * kind goes in as that kind's bulk put, the rest one by one.
   */
  async applyWrites(writes: readonly LibraryWrite[]): Promise<void> {
    await this.within(["books", "shelves", "goals", "tombstones", "shelfTombstones", "goalTombstones"], () => this.applyInOrder(writes));
  }

  private async applyInOrder(writes: readonly LibraryWrite[]): Promise<void> {
    for (let start = 0; start < writes.length; ) {
      const op = writes[start].op;
      let end = start + 1;
      while (end < writes.length && writes[end].op === op) end += 1;
      const run = writes.slice(start, end);
      start = end;
      if (op === "putBook") await this.bulkPutBooks(run.flatMap((write) => (write.op === "putBook" ? [write.book] : [])));
      else if (op === "putShelf") await this.bulkPutShelves(run.flatMap((write) => (write.op === "putShelf" ? [write.shelf] : [])));
      else if (op === "putGoal") await this.bulkPutGoals(run.flatMap((write) => (write.op === "putGoal" ? [write.goal] : [])));
      else if (op === "deleteBook") await this.deleteRun("books", "tombstones", run);
      else if (op === "deleteGoal") await this.deleteRun("goals", "goalTombstones", run);
      else for (const write of run) if (write.op === "deleteShelf") await this.deleteShelf(write.id, write.tombstone);
    }
  }

  /** A run of book or goal deletions as one bulk delete and one bulk put of their tombstones, each stamped as its own deletion would be. */
  private async deleteRun(recordsName: "books" | "goals", tombstonesName: "tombstones" | "goalTombstones", run: readonly LibraryWrite[]): Promise<void> {
    const deletions = run.flatMap((write) => (write.op === "deleteBook" || write.op === "deleteGoal" ? [write] : []));
    const stamped = deletions.flatMap((write) => (write.tombstone ? [{ id: write.id, deletedAt: nowIso(this.clock) }] : []));
    const held = this.held;
    const ids = deletions.map((write) => write.id);
    await this.within([recordsName, tombstonesName], async () => {
      const { [recordsName]: records, [tombstonesName]: tombstones } = this.tables;
      await records.bulkDelete(ids);
      if (stamped.length > 0) await tombstones.bulkPut(stamped);
      if (recordsName === "books") held?.deleteBooks(ids);
      else held?.deleteGoals(ids);
    });
  }

  async clearLibraryData(): Promise<void> {
    const held = this.held;
    await this.within(TABLE_NAMES, async () => {
      const tables = this.tables;
      for (const name of TABLE_NAMES) await tables[name].clear();
      held?.clear();
    });
  }
}

export function createIndexedDbRepository(options: IndexedDbOptions = {}): IndexedDbRepository {
  return new IndexedDbRepository(options);
}
