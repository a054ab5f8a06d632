// The library kept in the host's SQLite database: one JSON row per record, one statement per call.
import type { LibraryRepository } from "./libraryRepository";
import { hasValidOrder, sortGoals, withoutShelf } from "./libraryRepository";
import { normalizeBook, normalizeGoal, sortShelves, type Book, type Goal, type Shelf, type Tombstone } from "../records/records";
import { sharedCollator } from "../records/textKeys";
import { nowIso, type Clock, systemClock } from "../records/clock";
import type { SqlDatabase } from "../desktop/sql";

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

type DataRow = { data: string };
type TombstoneRow = { id: string; deleted_at: string };

const toTombstone = (row: TombstoneRow): Tombstone => ({ id: row.id, deletedAt: row.deleted_at });

export class SqliteRepository implements LibraryRepository {
  readonly kind = "sqlite" as const;

  constructor(
    private readonly db: SqlDatabase,
    private readonly clock: Clock = systemClock,
  ) {}

  async listBooks(): Promise<Book[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM books ORDER BY updated_at DESC");
    return rows.map((row) => normalizeBook(JSON.parse(row.data)));
  }

  async getBook(id: string): Promise<Book | undefined> {
    const rows = await this.db.select<DataRow>("SELECT data FROM books WHERE id = $1 LIMIT 1", [id]);
    return rows.length > 0 ? normalizeBook(JSON.parse(rows[0].data)) : undefined;
  }

  async putBook(book: Book): Promise<void> {
    const stored = normalizeBook(book);
    await this.db.execute(PUT_BOOK, [stored.id, JSON.stringify(stored), stored.updatedAt]);
    await this.db.execute("DELETE FROM tombstones WHERE id = $1", [stored.id]);
  }

  async bulkPutBooks(books: Book[]): Promise<void> {
    for (const book of books) await this.putBook(book);
  }

  async deleteBook(id: string, tombstone = true): Promise<void> {
    await this.db.execute("DELETE FROM books WHERE id = $1", [id]);
    if (tombstone) await this.db.execute("INSERT OR REPLACE INTO tombstones (id, deleted_at) VALUES ($1, $2)", [id, nowIso(this.clock)]);
  }

  async listShelves(): Promise<Shelf[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM shelves");
    const shelves: Shelf[] = rows.map((row) => JSON.parse(row.data));
    const sorted = sortShelves(shelves);
    if (!shelves.every(hasValidOrder)) {
      for (const shelf of sorted) await this.db.execute(PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]);
    }
    return sorted;
  }

  async putShelf(shelf: Shelf): Promise<void> {
    await this.db.execute(PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]);
    await this.db.execute("DELETE FROM shelf_tombstones WHERE id = $1", [shelf.id]);
  }

  async bulkPutShelves(shelves: Shelf[]): Promise<void> {
    for (const shelf of shelves) await this.putShelf(shelf);
  }

  async deleteShelf(id: string, tombstone = true): Promise<void> {
    if (!tombstone) {
      await this.db.execute("DELETE FROM shelves WHERE id = $1", [id]);
      return;
    }
    const now = nowIso(this.clock);
    const rows = await this.db.select<{ id: string; data: string }>("SELECT id, data FROM books");
    for (const row of rows) {
      const changed = withoutShelf(normalizeBook(JSON.parse(row.data)), id, now);
      if (changed) await this.db.execute(PUT_BOOK, [changed.id, JSON.stringify(changed), changed.updatedAt]);
    }
    await this.db.execute("DELETE FROM shelves WHERE id = $1", [id]);
    await this.db.execute("INSERT OR REPLACE INTO shelf_tombstones (id, deleted_at) VALUES ($1, $2)", [id, now]);
  }

  async listGoals(): Promise<Goal[]> {
    const rows = await this.db.select<DataRow>("SELECT data FROM goals ORDER BY updated_at DESC");
    return sortGoals(rows.map((row) => normalizeGoal(JSON.parse(row.data))), sharedCollator());
  }

  async putGoal(goal: Goal): Promise<void> {
    const stored = normalizeGoal(goal);
    await this.db.execute(PUT_GOAL, [stored.id, JSON.stringify(stored), stored.updatedAt]);
    await this.db.execute("DELETE FROM goal_tombstones WHERE id = $1", [stored.id]);
  }

  async bulkPutGoals(goals: Goal[]): Promise<void> {
    for (const goal of goals) await this.putGoal(goal);
  }

  async deleteGoal(id: string, tombstone = true): Promise<void> {
    await this.db.execute("DELETE FROM goals WHERE id = $1", [id]);
    if (tombstone) await this.db.execute("INSERT OR REPLACE INTO goal_tombstones (id, deleted_at) VALUES ($1, $2)", [id, nowIso(this.clock)]);
  }

  async listTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM tombstones")).map(toTombstone);
  }

  async clearTombstones(ids: string[]): Promise<void> {
    for (const id of ids) await this.db.execute("DELETE FROM tombstones WHERE id = $1", [id]);
  }

  async listShelfTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM shelf_tombstones")).map(toTombstone);
  }

  async clearShelfTombstones(ids: string[]): Promise<void> {
    for (const id of ids) await this.db.execute("DELETE FROM shelf_tombstones WHERE id = $1", [id]);
  }

  async listGoalTombstones(): Promise<Tombstone[]> {
    return (await this.db.select<TombstoneRow>("SELECT id, deleted_at FROM goal_tombstones")).map(toTombstone);
  }

  async clearGoalTombstones(ids: string[]): Promise<void> {
    for (const id of ids) await this.db.execute("DELETE FROM goal_tombstones WHERE id = $1", [id]);
  }

  async getMeta(key: string): Promise<string | undefined> {
    const rows = await this.db.select<{ value: string }>("SELECT value FROM metadata WHERE key = $1", [key]);
    return rows.length > 0 ? rows[0].value : undefined;
  }

  async setMeta(key: string, value: string): Promise<void> {
    await this.db.execute("INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)", [key, value]);
  }

  async clearLibraryData(): Promise<void> {
    for (const table of ["books", "shelves", "goals", "tombstones", "shelf_tombstones", "goal_tombstones"]) {
      await this.db.execute(`DELETE FROM ${table}`);
    }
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
 * them back, nor have stale browser shelves and goals overwrite newer desktop ones.
 */
export async function copyBrowserStoreIntoSqlite(db: SqlDatabase, browser: () => BrowserStoreSnapshot): Promise<void> {
  const marker = await db.select<{ value: string }>("SELECT value FROM metadata WHERE key = $1", ["initialized"]);
  if (marker.length > 0 && marker[0].value) return;
  const counted = await db.select<{ count: number }>("SELECT COUNT(*) AS count FROM books");
  if (Number(counted[0]?.count ?? 0) !== 0) return;

  const source = await readBrowserStore(browser);
  if (!source) return;
  for (const book of source.books) {
    const stored = normalizeBook(book);
    await db.execute(PUT_BOOK, [stored.id, JSON.stringify(stored), stored.updatedAt]);
  }
  for (const shelf of source.shelves) {
    await db.execute(PUT_SHELF, [shelf.id, JSON.stringify(shelf), shelf.updatedAt]);
  }
  for (const goal of source.goals) {
    const stored = normalizeGoal(goal);
    await db.execute(PUT_GOAL, [stored.id, JSON.stringify(stored), stored.updatedAt]);
  }
}

/** Loads the database service client, opens "sqlite:leafmark.db", creates the tables and runs the copy. */
export async function openSqliteRepository(browser: () => BrowserStoreSnapshot, clock: Clock = systemClock): Promise<SqliteRepository> {
  const { load } = await import("../desktop/sql");
  const db = await load(DATABASE_URL);
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  await copyBrowserStoreIntoSqlite(db, browser);
  return new SqliteRepository(db, clock);
}
