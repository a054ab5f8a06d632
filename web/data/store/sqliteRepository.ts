// The library kept in the host's SQLite database: one JSON row per record, one statement per call.
import type { FlowTransactionResult, LibraryRepository, LibraryWrite, MetaEntriesOptions } from "./libraryRepository";
import { bookPuts, goalPuts, hasValidOrder, shelfPuts, sortGoals, withoutShelf, withoutShelves } from "./libraryRepository";
import { executeInOrder, StatementPipeline, STATEMENTS_IN_FLIGHT, type Statement } from "./statementPipeline";
import { normalizeBook, normalizeGoal, normalizeOwnedBook, sortShelves, type Book, type Goal, type Shelf, type Tombstone } from "../records/records";
import { sharedCollator } from "../records/textKeys";
import { listPositions, sortByRank } from "../records/rankSort";
import { nowIso, type Clock, systemClock } from "../records/clock";
import { loadInFlight, type SqlDatabase } from "../desktop/sql";
import { BATCH_CALLS } from "../desktop/core";
import { OwnWrites, type BookEffect, type StampedBook } from "./ownWrites";
import { keepToBookkeepingOf } from "./bookkeepingQueue";

export const DATABASE_URL = "sqlite:leafmark.db";

export const TABLE_STATEMENTS = [
  "CREATE TABLE IF NOT EXISTS books (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS shelves (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS goals (id TEXT PRIMARY KEY NOT NULL, data TEXT NOT NULL, updated_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS tombstones (id TEXT PRIMARY KEY NOT NULL, deleted_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS shelf_tombstones (id TEXT PRIMARY KEY NOT NULL, deleted_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS goal_tombstones (id TEXT PRIMARY KEY NOT NULL, deleted_at TEXT NOT NULL)",
  "CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)",
];

export const PUT_BOOK = "INSERT OR REPLACE INTO books (id, data, updated_at) VALUES ($1, $2, $3)";
export const PUT_SHELF = "INSERT OR REPLACE INTO shelves (id, data, updated_at) VALUES ($1, $2, $3)";
export const PUT_GOAL = "INSERT OR REPLACE INTO goals (id, data, updated_at) VALUES ($1, $2, $3)";
const SET_META = "INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)";
/** Few: each is a large text (a piece of a backup), held until it is answered. */
const META_ENTRIES_IN_FLIGHT = 4;
/** Short texts: as many as one message of the bridge carries. */
const SHORT_META_ENTRIES_IN_FLIGHT = BATCH_CALLS;
const CLEAR_BOOK_TOMBSTONE = "DELETE FROM tombstones WHERE id = $1";
const CLEAR_SHELF_TOMBSTONE = "DELETE FROM shelf_tombstones WHERE id = $1";
const CLEAR_GOAL_TOMBSTONE = "DELETE FROM goal_tombstones WHERE id = $1";
const DELETE_BOOK = "DELETE FROM books WHERE id = $1";
const DELETE_SHELF = "DELETE FROM shelves WHERE id = $1";
const DELETE_GOAL = "DELETE FROM goals WHERE id = $1";
const PUT_BOOK_TOMBSTONE = "INSERT OR REPLACE INTO tombstones (id, deleted_at) VALUES ($1, $2)";
const PUT_SHELF_TOMBSTONE = "INSERT OR REPLACE INTO shelf_tombstones (id, deleted_at) VALUES ($1, $2)";
const PUT_GOAL_TOMBSTONE = "INSERT OR REPLACE INTO goal_tombstones (id, deleted_at) VALUES ($1, $2)";

/** The statements a flow may send that leave the books table as it is. */
const LEAVING_BOOKS = new Set([
  PUT_SHELF,
  PUT_GOAL,
  SET_META,
  CLEAR_BOOK_TOMBSTONE,
  CLEAR_SHELF_TOMBSTONE,
  CLEAR_GOAL_TOMBSTONE,
  DELETE_SHELF,
  DELETE_GOAL,
  PUT_BOOK_TOMBSTONE,
  PUT_SHELF_TOMBSTONE,
  PUT_GOAL_TOMBSTONE,
]);

const bookEffectOf = (query: string): BookEffect =>
  query === PUT_BOOK ? "put" : query === DELETE_BOOK ? "delete" : LEAVING_BOOKS.has(query) ? "none" : "unknown";

const COUNT_BOOKS_BY_AUTHOR =
  "SELECT json_extract(data, '$.author') AS author, COUNT(*) AS books FROM books WHERE json_type(data, '$.author') = 'text' GROUP BY 1";
const LIST_BOOKS_BY_AUTHORS =
  "SELECT data FROM books WHERE json_type(data, '$.author') = 'text' AND json_extract(data, '$.author') IN (SELECT value FROM json_each($1)) ORDER BY updated_at DESC";

// Only the books that may list one of the shelves ($1, a JSON list of ids) come back to be changed: the
// test is on the stored values, and the page still decides each book by its own rule.
const BOOKS_LISTING_SHELVES =
  "SELECT id, data FROM books WHERE EXISTS (SELECT 1 FROM json_each(books.data, '$.shelfIds') AS listed WHERE listed.value IN (SELECT value FROM json_each($1)))";

// Pages go by rowid, which the table's own tree is ordered by, so no page sorts or scans the table. Each
// book comes as JSON within the answer (the host writes what a JSON function gives as that JSON), so the
// page parses the answer once instead of it and then every row's text; in a list of one, so that a row
// whose text is a JSON string is told apart from a host that gives the list as a text. The host's
// checked_json checks the text is one JSON value and gives it as it stands, where json() wrote it anew.
const BOOK_ROWIDS = "SELECT min(rowid) AS first, max(rowid) AS last FROM books";
const AS_JSON = "json_array(checked_json(data)) AS book";
// The same pages may hold each row's text as stored: where a row is not JSON, the page's parser says so.
const AS_TEXT = "data";
const bookRange = (column: string) => `SELECT rowid AS position, updated_at, ${column} FROM books WHERE rowid > $1 AND rowid <= $2 ORDER BY rowid`;
const nextBookPage = (column: string) => `SELECT rowid AS position, updated_at, ${column} FROM books WHERE rowid > $1 ORDER BY rowid LIMIT $2`;

/**
 * Ranges of rowids asked for at once: the host reads them side by side on its connections while the
 * page takes in the one before, where one page at a time left the page waiting for each.
 */
const RANGES_IN_FLIGHT = 4;
/** Past this many ranges the rowids are too far apart for ranges to pay: the books are paged one after another. */
const MOST_RANGES = 1000;

type DataRow = { data: string };
type PagedRow = { position: number; updated_at: string } & ({ book: unknown } | { data: string });

/** A page's row as the book it stores, unchecked as `JSON.parse` gives it: normalising is the reader's. */
const pagedBook = (row: PagedRow): Book =>
  "data" in row ? JSON.parse(row.data) : (typeof row.book === "string" ? JSON.parse(row.book) : (row.book as Book[]))[0];
type TombstoneRow = { id: string; deleted_at: string };

const toTombstone = (row: TombstoneRow): Tombstone => ({ id: row.id, deletedAt: row.deleted_at });

/**
 * The positions of the stamps newest first, equal stamps in list order: `listBooks`' order, whose sort
 * keeps equal stamps in rowid order. The distinct stamps are ranked by the engine's own sort of texts
 * and the positions placed by their ranks, which costs far less than comparing the records.
 */
function newestFirst(stamps: readonly string[]): Int32Array {
  // The default sort orders texts by code unit, as `<` does.
  const distinct = [...new Set(stamps)].sort();
  const rankOf = new Map(distinct.map((stamp, rank) => [stamp, distinct.length - 1 - rank]));
  // Indexed, as `sortByRank`'s loops.
  const ranks = new Int32Array(stamps.length);
  for (let i = 0; i < stamps.length; i += 1) ranks[i] = rankOf.get(stamps[i])!;
  return sortByRank(listPositions(stamps.length), ranks);
}

/** The books of rows in table order as `listBooks` orders them. */
function inListOrder(entries: readonly StampedBook[]): Book[] {
  const stamps: string[] = new Array(entries.length);
  for (let i = 0; i < entries.length; i += 1) stamps[i] = entries[i].updatedAt;
  const order = newestFirst(stamps);
  const books: Book[] = new Array(order.length);
  for (let i = 0; i < order.length; i += 1) books[i] = entries[order[i]].book;
  return books;
}

export class SqliteRepository implements LibraryRepository {
  readonly kind = "sqlite" as const;
  /** A flow's writes go in whole, in one pipeline: no pause while one batch drains before the next. */
  readonly writesPerBulk = Number.POSITIVE_INFINITY;
  /** The host reads on several connections; a read holds the order of statements only until its snapshot is fixed. */
  readonly readsBesideEachOther = true;

  constructor(
    private readonly db: SqlDatabase,
    private readonly clock: Clock = systemClock,
    /** A flow's writes followed over its first whole read of the books, when this repository is the flow's. */
    private readonly ownWrites?: OwnWrites,
  ) {}

  /**
   * The flow on a repository of its own whose writes are followed over the books it reads first (its
   * safety backup's read), so that, when no other write reached the database from its start to the end,
   * the lists it left come without a second read of every book. There is no transaction: a write from
   * elsewhere lands wherever it lands, and the lists then stay unanswered.
   */
  async followingOwnWrites<T>(work: (repository: LibraryRepository) => Promise<T>): Promise<FlowTransactionResult<T>> {
    const own = new OwnWrites(this.db, bookEffectOf);
    const held = new SqliteRepository(own.database, this.clock, own);
    keepToBookkeepingOf(held, this);
    const value = await work(held);
    // Few and small: read again, as their order rests on the table's. The flow has succeeded: a failure
    // here only leaves the lists to the page's own read.
    const others = Promise.all([held.listShelves(), held.listGoals()]).catch(() => undefined);
    const books = await own.booksLeft();
    const read = await others;
    if (!books || !read || !own.onlyOwnWrites()) return { value };
    const [shelves, goals] = read;
    return { value, library: { books: inListOrder(books), shelves, goals } };
  }

  async listBooks(): Promise<Book[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM books ORDER BY updated_at DESC");
    // Each book is parsed here and held by nothing else, so it is normalised in place, not copied.
    return rows.map((row) => normalizeOwnedBook(JSON.parse(row.data)));
  }

  async listBooksInPages(pageSize: number, onPage?: (books: readonly Book[]) => void, first?: Promise<unknown>): Promise<Book[]> {
    const limit = Math.max(1, Math.floor(pageSize));
    const read = new Map<string, StampedBook>();
    const takeIn = (rows: readonly PagedRow[]) => {
      const page: Book[] = [];
      for (const row of rows) {
        const book = normalizeOwnedBook(pagedBook(row));
        // A book rewritten during the read moved to a later rowid: its later copy is the newer one.
        read.delete(book.id);
        read.set(book.id, { updatedAt: row.updated_at, book });
        page.push(book);
      }
      onPage?.(page);
    };
    let ahead = first ? 1 : RANGES_IN_FLIGHT;
    const goAhead = () => (ahead = RANGES_IN_FLIGHT);
    void first?.then(goAhead, goAhead);
    const [{ first: lowest, last }] = await this.db.select<{ first: number | null; last: number | null }>(BOOK_ROWIDS);
    // A rowid past what a number holds exactly cannot be paged from: read whole instead.
    if ((lowest !== null && !Number.isSafeInteger(lowest - 1)) || (last !== null && !Number.isSafeInteger(last))) return this.listBooks();
    let after = lowest === null || last === null ? 0 : lowest - 1;
    // The rowids there were at the start go in ranges of `limit`, several asked for at once; a row that
    // cannot be read ends the read with its own error, and the ranges asked for after it are no one's.
    const count = last === null ? 0 : Math.ceil((last - after) / limit);
    if (last !== null && count <= MOST_RANGES) {
      const start = after;
      const ranges: Promise<PagedRow[]>[] = new Array(count);
      let asked = 0;
      for (let range = 0; range < count; range += 1) {
        for (; asked < count && asked <= range + ahead; asked += 1) {
          const from = start + asked * limit;
          ranges[asked] = this.pagedRows(bookRange, [from, Math.min(from + limit, last)]);
          ranges[asked].catch(() => undefined);
        }
        takeIn(await ranges[range]);
      }
      after = last;
    }
    // Then the books written since, a page after another; the next is asked for before this one is taken in.
    let rows = await this.pagedRows(nextBookPage, [after, limit]);
    for (;;) {
      const lastRead = rows.length === limit ? rows[rows.length - 1].position : undefined;
      if (lastRead !== undefined && !Number.isSafeInteger(lastRead)) return this.listBooks();
      const next = lastRead === undefined ? undefined : this.pagedRows(nextBookPage, [lastRead, limit]);
      next?.catch(() => undefined);
      takeIn(rows);
      if (!next) break;
      rows = await next;
    }
    const entries = [...read.values()];
    this.ownWrites?.tookWholeRead(entries);
    return inListOrder(entries);
  }

  /** Rows of a paged statement as JSON, or as texts where the host cannot give JSON (a row that is not). */
  private pagedRows(statement: (column: string) => string, values: number[]): Promise<PagedRow[]> {
    return this.db.select<PagedRow>(statement(AS_JSON), values).catch(() => this.db.select<PagedRow>(statement(AS_TEXT), values));
  }

  writeMark(): number | undefined {
    return this.db.writeMark?.();
  }

  async countBooksByAuthor(): Promise<Map<string, number>> {
    const rows = await this.db.select<{ author: string; books: number }>(COUNT_BOOKS_BY_AUTHOR);
    return new Map(rows.map((row) => [row.author, Number(row.books)]));
  }

  async listBooksByAuthors(authors: readonly string[]): Promise<Book[]> {
    const rows = await this.db.select<DataRow>(LIST_BOOKS_BY_AUTHORS, [JSON.stringify(authors)]);
    return rows.map((row) => normalizeOwnedBook(JSON.parse(row.data)));
  }

  async getBook(id: string): Promise<Book | undefined> {
    const rows = await this.db.select<DataRow>("SELECT data FROM books WHERE id = $1 LIMIT 1", [id]);
    return rows.length > 0 ? normalizeBook(JSON.parse(rows[0].data)) : undefined;
  }

  async putBook(book: Book): Promise<void> {
    const stored = normalizeBook(book);
    await this.db.execute(PUT_BOOK, [stored.id, JSON.stringify(stored), stored.updatedAt]);
    await this.db.execute(CLEAR_BOOK_TOMBSTONE, [stored.id]);
  }

  async bulkPutBooks(books: Book[]): Promise<void> {
    await this.applyWrites(bookPuts(books));
  }

  async deleteBook(id: string, tombstone = true): Promise<void> {
    await this.db.execute(DELETE_BOOK, [id]);
    if (tombstone) await this.db.execute(PUT_BOOK_TOMBSTONE, [id, nowIso(this.clock)]);
  }

  async listShelves(): Promise<Shelf[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM shelves");
    const shelves: Shelf[] = rows.map((row) => JSON.parse(row.data));
    const sorted = sortShelves(shelves);
    if (!shelves.every(hasValidOrder)) {
      await executeInOrder(
        this.db,
        sorted.map((shelf) => [PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]] as const),
      );
    }
    return sorted;
  }

  async putShelf(shelf: Shelf): Promise<void> {
    await this.db.execute(PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]);
    await this.db.execute(CLEAR_SHELF_TOMBSTONE, [shelf.id]);
  }

  async bulkPutShelves(shelves: Shelf[]): Promise<void> {
    await this.applyWrites(shelfPuts(shelves));
  }

  async deleteShelf(id: string, tombstone = true): Promise<void> {
    await this.applyWrites([{ op: "deleteShelf", id, tombstone }]);
  }

  async listGoals(): Promise<Goal[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM goals ORDER BY updated_at DESC");
    return sortGoals(
      rows.map((row) => normalizeGoal(JSON.parse(row.data))),
      sharedCollator(),
    );
  }

  async putGoal(goal: Goal): Promise<void> {
    const stored = normalizeGoal(goal);
    await this.db.execute(PUT_GOAL, [stored.id, JSON.stringify(stored), stored.updatedAt]);
    await this.db.execute(CLEAR_GOAL_TOMBSTONE, [stored.id]);
  }

  async bulkPutGoals(goals: Goal[]): Promise<void> {
    await this.applyWrites(goalPuts(goals));
  }

  async deleteGoal(id: string, tombstone = true): Promise<void> {
    await this.db.execute(DELETE_GOAL, [id]);
    if (tombstone) await this.db.execute(PUT_GOAL_TOMBSTONE, [id, nowIso(this.clock)]);
  }

  async deleteShelves(ids: readonly string[]): Promise<void> {
    if (ids.length === 0) return;
    const now = nowIso(this.clock);
    const gone = new Set(ids);
    const rows = await this.db.select<{ id: string; data: string }>(BOOKS_LISTING_SHELVES, [JSON.stringify(ids)]);
    const pipeline = new StatementPipeline(this.db);
    for (const row of rows) {
      const changed = withoutShelves(normalizeBook(JSON.parse(row.data)), gone, now);
      if (changed) await pipeline.send(PUT_BOOK, [changed.id, JSON.stringify(changed), changed.updatedAt]);
    }
    // The shelves go only once every book has let go of them.
    await pipeline.settle();
    for (const id of ids) await pipeline.sendStep({ first: [DELETE_SHELF, [id]], then: [PUT_SHELF_TOMBSTONE, [id, now]], key: `shelf:${id}` });
    await pipeline.settle();
  }

  async listTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM tombstones")).map(toTombstone);
  }

  async clearTombstones(ids: string[]): Promise<void> {
    await executeInOrder(
      this.db,
      ids.map((id) => [CLEAR_BOOK_TOMBSTONE, [id]] as const),
    );
  }

  async listShelfTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM shelf_tombstones")).map(toTombstone);
  }

  async clearShelfTombstones(ids: string[]): Promise<void> {
    await executeInOrder(
      this.db,
      ids.map((id) => [CLEAR_SHELF_TOMBSTONE, [id]] as const),
    );
  }

  async listGoalTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM goal_tombstones")).map(toTombstone);
  }

  async clearGoalTombstones(ids: string[]): Promise<void> {
    await executeInOrder(
      this.db,
      ids.map((id) => [CLEAR_GOAL_TOMBSTONE, [id]] as const),
    );
  }

  async getMeta(key: string): Promise<string | undefined> {
    const rows = await this.db.select<{ value: string }>("SELECT value FROM metadata WHERE key = $1", [key]);
    return rows.length > 0 ? rows[0].value : undefined;
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.db.execute(SET_META, [key, value]);
  }

  async setMetaEntries(entries: Iterable<readonly [key: string, value: string]>, options: MetaEntriesOptions = {}): Promise<void> {
    const pipeline = new StatementPipeline(this.db, options.short ? SHORT_META_ENTRIES_IN_FLIGHT : META_ENTRIES_IN_FLIGHT);
    try {
      for (const [key, value] of entries) {
        await pipeline.send(SET_META, [key, value]);
        // The next entry is made (a piece of a backup put into text) only after the pause.
        await options.pace?.();
      }
    } finally {
      // Also when an entry could not be made: those sent land before the failure is answered.
      await pipeline.settle();
    }
  }

  async clearLibraryData(): Promise<void> {
    const tables = ["books", "shelves", "goals", "tombstones", "shelf_tombstones", "goal_tombstones"];
    await executeInOrder(
      this.db,
      tables.map((table) => [`DELETE FROM ${table}`, []] as const),
    );
  }

  async applyWrites(writes: readonly LibraryWrite[], onStored?: (stored: number) => void): Promise<void> {
    const pipeline = new StatementPipeline<LibraryWrite>(this.db, STATEMENTS_IN_FLIGHT, onStored);
    try {
      for (const write of writes) await this.sendWrite(pipeline, write);
    } catch (error) {
      // A record the page cannot write (its JSON text cannot be made) fails here, before anything of it
      // is sent: the writes before it still land before the failure is answered.
      await pipeline.settle();
      throw error;
    }
    await pipeline.settle();
  }

  /** One write as a step: the record's statement, then its tombstone's only once that has stored. */
  private sendWrite(pipeline: StatementPipeline<LibraryWrite>, write: LibraryWrite): Promise<void> {
    switch (write.op) {
      case "putBook": {
        const stored = normalizeBook(write.book);
        const first: Statement = [PUT_BOOK, [stored.id, JSON.stringify(stored), stored.updatedAt]];
        return pipeline.sendStep({ first, then: [CLEAR_BOOK_TOMBSTONE, [stored.id]], key: `book:${stored.id}`, step: write });
      }
      case "deleteBook": {
        const then: Statement | undefined = write.tombstone ? [PUT_BOOK_TOMBSTONE, [write.id, nowIso(this.clock)]] : undefined;
        return pipeline.sendStep({ first: [DELETE_BOOK, [write.id]], then, key: `book:${write.id}`, step: write });
      }
      case "putShelf": {
        const first: Statement = [PUT_SHELF, [write.shelf.id, JSON.stringify(write.shelf), write.shelf.updatedAt]];
        return pipeline.sendStep({ first, then: [CLEAR_SHELF_TOMBSTONE, [write.shelf.id]], key: `shelf:${write.shelf.id}`, step: write });
      }
      case "deleteShelf":
        return this.sendShelfDeletion(pipeline, write);
      case "putGoal": {
        const stored = normalizeGoal(write.goal);
        const first: Statement = [PUT_GOAL, [stored.id, JSON.stringify(stored), stored.updatedAt]];
        return pipeline.sendStep({ first, then: [CLEAR_GOAL_TOMBSTONE, [stored.id]], key: `goal:${stored.id}`, step: write });
      }
      case "deleteGoal": {
        const then: Statement | undefined = write.tombstone ? [PUT_GOAL_TOMBSTONE, [write.id, nowIso(this.clock)]] : undefined;
        return pipeline.sendStep({ first: [DELETE_GOAL, [write.id]], then, key: `goal:${write.id}`, step: write });
      }
    }
  }

  /** The reader's own deletion strips the shelf from the books that list it, then deletes it; every step takes the same now. */
  private async sendShelfDeletion(pipeline: StatementPipeline<LibraryWrite>, write: LibraryWrite & { op: "deleteShelf" }): Promise<void> {
    const { id, tombstone } = write;
    // A deletion that came from elsewhere removes only the shelf: re-stamping its books would make them
    // outrank newer edits of the same books that are still on their way.
    if (!tombstone) return pipeline.sendStep({ first: [DELETE_SHELF, [id]], key: `shelf:${id}`, step: write });
    const now = nowIso(this.clock);
    // The books are read after every earlier write has landed, and must be back before they are changed.
    await pipeline.settle();
    const rows = await this.db.select<{ id: string; data: string }>(BOOKS_LISTING_SHELVES, [JSON.stringify([id])]);
    for (const row of rows) {
      const changed = withoutShelf(normalizeBook(JSON.parse(row.data)), id, now);
      if (changed) await pipeline.send(PUT_BOOK, [changed.id, JSON.stringify(changed), changed.updatedAt]);
    }
    // The shelf goes only once every book has let go of it.
    await pipeline.settle();
    await pipeline.sendStep({ first: [DELETE_SHELF, [id]], then: [PUT_SHELF_TOMBSTONE, [id, now]], key: `shelf:${id}`, step: write });
  }
}

/** What the one-time copy reads from the browser store. */
export interface BrowserStoreSnapshot {
  listBooksInKeyOrder(): Promise<Book[]>;
  listShelvesAsStored(): Promise<Shelf[]>;
  listGoalsAsStored(): Promise<Goal[]>;
}

export const BROWSER_COPY_SKIPPED_MESSAGE = "Could not read the browser library to copy it into the desktop database; nothing was copied.";

/**
 * Everything the copy takes, read before anything is written. A browser store that cannot be read
 * is nothing to copy: the desktop database must open all the same.
 */
async function readBrowserStore(browser: () => BrowserStoreSnapshot): Promise<{ books: Book[]; shelves: Shelf[]; goals: Goal[] } | undefined> {
  try {
    const source = browser();
    const books = await source.listBooksInKeyOrder();
    const shelves = await source.listShelvesAsStored();
    const goals = await source.listGoalsAsStored().catch(() => [] as Goal[]);
    return { books, shelves, goals };
  } catch (error) {
    console.warn(BROWSER_COPY_SKIPPED_MESSAGE, error);
    return undefined;
  }
}

/**
 * Copies the browser store's books, shelves and goals into a new desktop database, keeping their
 * `updatedAt`. Only on the store's first opening: a reader who later deletes every book must not get
 * them back, nor have stale browser shelves and goals overwrite newer desktop ones. `statementsBefore`
 * are the opening's statements still in flight: nothing is decided until they have succeeded.
 */
export async function copyBrowserStoreIntoSqlite(
  db: SqlDatabase,
  browser: () => BrowserStoreSnapshot,
  statementsBefore: Promise<unknown> = Promise.resolve(),
): Promise<void> {
  // Sent at once, behind the statements before it; their outcome decides whether its answer counts.
  const markerRead = db.select<{ value: string }>("SELECT value FROM metadata WHERE key = $1", ["initialized"]);
  const [, marker] = await Promise.all([statementsBefore, markerRead]);
  if (marker.length > 0 && marker[0].value) return;
  const counted = await db.select<{ count: number }>("SELECT COUNT(*) AS count FROM books");
  if (Number(counted[0]?.count ?? 0) !== 0) return;

  const source = await readBrowserStore(browser);
  if (!source) return;
  const pipeline = new StatementPipeline(db);
  for (const book of source.books) {
    const stored = normalizeBook(book);
    await pipeline.send(PUT_BOOK, [stored.id, JSON.stringify(stored), stored.updatedAt]);
  }
  for (const shelf of source.shelves) {
    await pipeline.send(PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]);
  }
  for (const goal of source.goals) {
    const stored = normalizeGoal(goal);
    await pipeline.send(PUT_GOAL, [stored.id, JSON.stringify(stored), stored.updatedAt]);
  }
  await pipeline.settle();
}

/**
 * Opens "sqlite:leafmark.db", creates the tables and runs the copy. The opening, the tables and the
 * copy's first question go out together, in that order: one round trip before the library can be
 * read instead of three.
 */
export async function openSqliteRepository(browser: () => BrowserStoreSnapshot, clock: Clock = systemClock): Promise<SqliteRepository> {
  const { database: db, opened } = loadInFlight(DATABASE_URL);
  const tables = new StatementPipeline(db);
  for (const statement of TABLE_STATEMENTS) await tables.send(statement);
  await copyBrowserStoreIntoSqlite(db, browser, Promise.all([opened, tables.settle()]));
  return new SqliteRepository(db, clock);
}
