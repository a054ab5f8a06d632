// The library kept in the browser's IndexedDB database "leafmark", with every schema version since
// the first so that databases written by earlier versions open and upgrade in one go.
import Dexie, { cmp, type Table, type Transaction } from "dexie";
import type { LibraryRepository, LibraryWrite } from "./libraryRepository";
import { hasValidOrder, sortGoals, withoutShelf, withoutShelves, withoutUndefined } from "./libraryRepository";
import { normalizeBook, normalizeGoal, normalizeOwnedBook, sortShelves, type Book, type Goal, type Shelf, type Tombstone } from "../records/records";
import type { BrowserStoreSnapshot } from "./sqliteRepository";
import { sharedCollator } from "../records/textKeys";
import { nowIso, systemClock, type Clock } from "../records/clock";
import { BROWSER_DATABASE_NAME } from "./browserDatabaseName";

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

export class IndexedDbRepository implements LibraryRepository, BrowserStoreSnapshot {
  readonly kind = "indexeddb" as const;
  private readonly db: LeafmarkDatabase;
  private readonly clock: Clock;
  private readonly keyRange: typeof IDBKeyRange;
  private readonly authorsAtOnce: number;

  constructor(options: IndexedDbOptions = {}) {
    this.db = new LeafmarkDatabase(options.indexedDB, options.IDBKeyRange);
    this.clock = options.clock ?? systemClock;
    this.keyRange = options.IDBKeyRange ?? globalThis.IDBKeyRange;
    this.authorsAtOnce = Math.max(1, options.authorsAtOnce ?? AUTHORS_AT_ONCE);
  }

  close(): void {
    this.db.close();
  }

  listBooksInKeyOrder = () => this.db.books.toArray();
  listShelvesAsStored = () => this.db.shelves.toArray();
  listGoalsAsStored = () => this.db.goals.toArray();

  async listBooks(): Promise<Book[]> {
    // The store hands over copies of its own, so each is normalised in place.
    return (await this.db.books.toArray()).map(normalizeOwnedBook);
  }

  async listBooksInPages(pageSize: number, onPage?: (books: readonly Book[]) => void): Promise<Book[]> {
    const limit = Math.max(1, Math.floor(pageSize));
    const books: Book[] = [];
    let page = await this.db.books.orderBy(":id").limit(limit).toArray();
    for (;;) {
      // The next page is asked for before this one is taken in.
      const next =
        page.length < limit
          ? undefined
          : this.db.books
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
    const book = await this.db.books.get(id);
    return book ? normalizeBook(book) : undefined;
  }

  async putBook(book: Book): Promise<void> {
    await this.db.transaction("rw", this.db.books, this.db.tombstones, async () => {
      const stored = withoutUndefined(normalizeBook(book));
      await this.db.books.put(stored);
      await this.db.tombstones.delete(stored.id);
    });
  }

  async bulkPutBooks(books: Book[]): Promise<void> {
    await this.db.transaction("rw", this.db.books, this.db.tombstones, async () => {
      const stored = books.map((book) => withoutUndefined(normalizeBook(book)));
      await this.db.books.bulkPut(stored);
      await clearTombstonesOf(
        this.db.tombstones,
        stored.map((book) => book.id),
      );
    });
  }

  async deleteBook(id: string, tombstone = true): Promise<void> {
    await this.db.transaction("rw", this.db.books, this.db.tombstones, async () => {
      await this.db.books.delete(id);
      if (tombstone) await this.db.tombstones.put({ id, deletedAt: nowIso(this.clock) });
    });
  }

  async listShelves(): Promise<Shelf[]> {
    const shelves = await this.db.shelves.toArray();
    const sorted = sortShelves(shelves);
    if (!shelves.every(hasValidOrder)) await this.db.shelves.bulkPut(sorted);
    return sorted;
  }

  /** One transaction: a shelf refused (a name another shelf has) clears no tombstone. */
  async putShelf(shelf: Shelf): Promise<void> {
    await this.db.transaction("rw", this.db.shelves, this.db.shelfTombstones, async () => {
      await this.db.shelves.put(withoutUndefined(shelf));
      await this.db.shelfTombstones.delete(shelf.id);
    });
  }

  /** One transaction: a shelf refused stores none of them and clears no tombstone. */
  async bulkPutShelves(shelves: Shelf[]): Promise<void> {
    await this.db.transaction("rw", this.db.shelves, this.db.shelfTombstones, async () => {
      await this.db.shelves.bulkPut(shelves.map(withoutUndefined));
      await clearTombstonesOf(
        this.db.shelfTombstones,
        shelves.map((shelf) => shelf.id),
      );
    });
  }

  async deleteShelf(id: string, tombstone = true): Promise<void> {
    const now = nowIso(this.clock);
    await this.db.transaction("rw", this.db.books, this.db.shelves, this.db.shelfTombstones, async () => {
      if (!tombstone) {
        await this.db.shelves.delete(id);
        return;
      }
      const changed = (await this.booksListingAny([id])).map((book) => withoutShelf(book, id, now)).filter((book): book is Book => book !== undefined);
      if (changed.length > 0) await this.db.books.bulkPut(changed);
      await this.db.shelves.delete(id);
      await this.db.shelfTombstones.put({ id, deletedAt: now });
    });
  }

  /**
   * The stored books whose shelf list may hold one of the ids, found through the shelf-list index
   * rather than by reading every book: each book once, in key order. The index also names a book whose
   * stored list is a bare id rather than a list, so the caller still decides by its own rule.
   */
  private async booksListingAny(ids: readonly string[]): Promise<Book[]> {
    const found = await this.db.books
      .where("shelfIds")
      .anyOf([...ids])
      .toArray();
    const byId = new Map(found.map((book) => [book.id, book]));
    return [...byId.values()].sort(inKeyOrder);
  }

  async listGoals(): Promise<Goal[]> {
    return sortGoals((await this.db.goals.toArray()).map(normalizeGoal), sharedCollator());
  }

  async putGoal(goal: Goal): Promise<void> {
    await this.bulkPutGoals([goal]);
  }

  async bulkPutGoals(goals: Goal[]): Promise<void> {
    await this.db.transaction("rw", this.db.goals, this.db.goalTombstones, async () => {
      const stored = goals.map((goal) => withoutUndefined(normalizeGoal(goal)));
      await this.db.goals.bulkPut(stored);
      await clearTombstonesOf(
        this.db.goalTombstones,
        stored.map((goal) => goal.id),
      );
    });
  }

  async deleteGoal(id: string, tombstone = true): Promise<void> {
    await this.db.transaction("rw", this.db.goals, this.db.goalTombstones, async () => {
      await this.db.goals.delete(id);
      if (tombstone) await this.db.goalTombstones.put({ id, deletedAt: nowIso(this.clock) });
    });
  }

  async deleteShelves(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    const now = nowIso(this.clock);
    const gone = new Set(ids);
    await this.db.transaction("rw", this.db.books, this.db.shelves, this.db.shelfTombstones, async () => {
      const changed = (await this.booksListingAny(ids)).map((book) => withoutShelves(book, gone, now)).filter((book): book is Book => book !== undefined);
      if (changed.length > 0) await this.db.books.bulkPut(changed);
      await this.db.shelves.bulkDelete([...ids]);
      await this.db.shelfTombstones.bulkPut(ids.map((id) => ({ id, deletedAt: now })));
    });
  }

  listTombstones = () => this.db.tombstones.toArray();
  listShelfTombstones = () => this.db.shelfTombstones.toArray();
  listGoalTombstones = () => this.db.goalTombstones.toArray();

  async clearTombstones(ids: string[]): Promise<void> {
    await this.db.tombstones.bulkDelete(ids);
  }

  async clearShelfTombstones(ids: string[]): Promise<void> {
    await this.db.shelfTombstones.bulkDelete(ids);
  }

  async clearGoalTombstones(ids: string[]): Promise<void> {
    await this.db.goalTombstones.bulkDelete(ids);
  }

  async getMeta(key: string): Promise<string | undefined> {
    return (await this.db.meta.get(key))?.value;
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.db.meta.put({ key, value });
  }

  /**
   * One transaction, where a write each took a commit of its own: about twenty pieces of a backup took
   * two to three times as long one transaction each. A few puts are left unanswered, each answer taking
   * the next entry, so the page makes one while the store takes another in. The database's own
   * transaction rather than the library's: its zone would stay with a caller whose entries failed.
   */
  async setMetaEntries(entries: Iterable<readonly [key: string, value: string]>): Promise<void> {
    await this.db.open();
    const transaction = this.db.backendDB().transaction("meta", "readwrite");
    const meta = transaction.objectStore("meta");
    const iterator = entries[Symbol.iterator]();
    let failure: { error: unknown } | undefined;
    const ended = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onabort = () => reject(failure ? failure.error : transaction.error);
    });
    let done = false;
    const putNext = () => {
      if (done) return;
      try {
        const next = iterator.next();
        done = next.done === true;
        if (!next.done) meta.put({ key: next.value[0], value: next.value[1] }).onsuccess = putNext;
      } catch (error) {
        done = true;
        failure = { error };
        transaction.abort();
      }
    };
    for (let put = 0; put < META_PUTS_IN_FLIGHT; put += 1) putNext();
    await ended;
  }

  /**
   * The writes in order, in one transaction, so a failure stores none of them; a run of puts of one
   * kind goes in as that kind's bulk put, the rest one by one.
   */
  async applyWrites(writes: readonly LibraryWrite[]): Promise<void> {
    const { books, shelves, goals, tombstones, shelfTombstones, goalTombstones } = this.db;
    await this.db.transaction("rw", [books, shelves, goals, tombstones, shelfTombstones, goalTombstones], () => this.applyInOrder(writes));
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
      else if (op === "deleteBook") await this.deleteRun(this.db.books, this.db.tombstones, run);
      else if (op === "deleteGoal") await this.deleteRun(this.db.goals, this.db.goalTombstones, run);
      else for (const write of run) if (write.op === "deleteShelf") await this.deleteShelf(write.id, write.tombstone);
    }
  }

  /** A run of book or goal deletions as one bulk delete and one bulk put of their tombstones, each stamped as its own deletion would be. */
  private async deleteRun(
    records: Table<Book, string> | Table<Goal, string>,
    tombstones: Table<Tombstone, string>,
    run: readonly LibraryWrite[],
  ): Promise<void> {
    const deletions = run.flatMap((write) => (write.op === "deleteBook" || write.op === "deleteGoal" ? [write] : []));
    const stamped = deletions.flatMap((write) => (write.tombstone ? [{ id: write.id, deletedAt: nowIso(this.clock) }] : []));
    await this.db.transaction("rw", records, tombstones, async () => {
      await records.bulkDelete(deletions.map((write) => write.id));
      if (stamped.length > 0) await tombstones.bulkPut(stamped);
    });
  }

  async clearLibraryData(): Promise<void> {
    const stores = [this.db.books, this.db.shelves, this.db.goals, this.db.tombstones, this.db.shelfTombstones, this.db.goalTombstones, this.db.meta];
    await this.db.transaction("rw", stores, async () => {
      for (const store of stores) await store.clear();
    });
  }
}

export function createIndexedDbRepository(options: IndexedDbOptions = {}): IndexedDbRepository {
  return new IndexedDbRepository(options);
}
