// Simulated devices for sync tests: each one a real store (the browser store on fake-indexeddb, or
// the SQLite store through the host's bridge harness), the page's library state and sync driver, one
// shared clock that never repeats a time, and hooks to inject a write while a request is in flight
// or a store failure in the middle of a pass.
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../data/store/indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "../data/store/sqliteRepository";
import type { LibraryRepository, StorageKind } from "../data/store/libraryRepository";
import { LibraryStore } from "../data/store/libraryState";
import { SyncController } from "../data/server/syncController";
import { syncCursorKey } from "../data/server/syncPass";
import type { UserAccount } from "../data/server/apiEndpoints";
import type { SqlDatabase } from "../data/desktop/sql";
import type { Clock } from "../data/records/clock";
import type { RunningHarness } from "./hostHarness";

/** Every reading is one millisecond after the last, so no two writes anywhere share a time. */
export function steppingClock(start = Date.UTC(2025, 0, 1)): Clock & { reset(): void } {
  let now = start;
  const clock = (() => new Date(++now)) as Clock & { reset(): void };
  clock.reset = () => {
    now = start;
  };
  return clock;
}

/**
 * A database of the host's service reached through the harness directly, so the page's window
 * carries no host marker and its account server stays the page's own origin (the stand-in).
 */
export async function harnessDatabase(harness: RunningHarness, name: string): Promise<SqlDatabase> {
  const path = (await harness.send("plugin:sql|load", { db: `sqlite:${name}.db` })) as string;
  const db: SqlDatabase = {
    path,
    async execute(query, values = []) {
      const [rowsAffected, lastInsertId] = (await harness.send("plugin:sql|execute", { db: path, query, values })) as [number, number];
      return { rowsAffected, lastInsertId };
    },
    select: async (query, values = []) => (await harness.send("plugin:sql|select", { db: path, query, values })) as never,
    close: async () => undefined,
  };
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  return db;
}

const writeOperations = new Set(["putBook", "bulkPutBooks", "deleteBook", "putShelf", "bulkPutShelves", "deleteShelf", "putGoal", "deleteGoal", "setMeta"]);

export class SimulatedDevice {
  readonly library: LibraryStore;
  readonly sync: SyncController;
  /** Runs once, right after the pass has built its request and before the answer is applied. */
  duringRequest?: () => Promise<void>;
  /** The store refuses the n-th write from now (1 is the next one). */
  failWriteAfter?: number;
  readonly repository: LibraryRepository;

  constructor(
    readonly name: string,
    store: LibraryRepository,
    public account: UserAccount | undefined,
    clock: Clock,
  ) {
    this.repository = this.instrumented(store);
    this.library = new LibraryStore(async () => this.repository);
    this.sync = new SyncController(() => ({ repository: this.repository, account: this.account, refresh: () => this.library.refresh(this.repository) }), clock);
  }

  private instrumented(store: LibraryRepository): LibraryRepository {
    // Calls go to the store itself, so its own methods keep their `this`.
    const call = (key: string, args: unknown[]) => (store as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>)[key](...args);
    return new Proxy(store, {
      get: (target, key, receiver) => {
        const value = Reflect.get(target, key, receiver);
        if (typeof key !== "string" || typeof value !== "function") return value;
        return async (...args: unknown[]) => {
          if (key === "getMeta" && String(args[0]).startsWith("cloudSyncCursor:") && this.duringRequest) {
            const write = this.duringRequest;
            this.duringRequest = undefined;
            const cursor = await call(key, args);
            await write();
            return cursor;
          }
          if (writeOperations.has(key) && this.failWriteAfter !== undefined && --this.failWriteAfter === 0) {
            this.failWriteAfter = undefined;
            throw new Error(`The store of ${this.name} refused a write.`);
          }
          return call(key, args);
        };
      },
    });
  }

  /** A pass as the page runs it; its failure is only reported, as the write flows do. */
  async pass(): Promise<unknown> {
    try {
      await this.sync.runSync();
      return undefined;
    } catch (error) {
      return error;
    }
  }

  cursor(): Promise<string | undefined> {
    return this.repository.getMeta(syncCursorKey(this.account!.id));
  }
}

/** Opens fresh stores of one kind for the devices of a test; SQLite databases are emptied and reused. */
export function storeMaker(kind: StorageKind, clock: Clock, harness?: () => RunningHarness | undefined) {
  const databases = new Map<string, SqlDatabase>();
  return async (name: string): Promise<LibraryRepository> => {
    if (kind === "indexeddb") return new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock });
    let db = databases.get(name);
    if (!db) {
      db = await harnessDatabase(harness!()!, `sync-${name}`);
      databases.set(name, db);
    }
    const repository = new SqliteRepository(db, clock);
    await repository.clearLibraryData();
    await db.execute("DELETE FROM metadata");
    return repository;
  };
}

/** Every device's books, shelves and goals, by id, for comparing devices. */
export async function contentsOf(device: SimulatedDevice) {
  const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const [books, shelves, goals] = await Promise.all([device.repository.listBooks(), device.repository.listShelves(), device.repository.listGoals()]);
  return { books: byId(books), shelves: byId(shelves), goals: byId(goals) };
}
