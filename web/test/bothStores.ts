// Fresh repositories of both stores for flow tests: the SQLite store through the host's real database
// service (the bridge harness), the browser store on fake-indexeddb.
import { afterAll, beforeAll } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import type { LibraryRepository } from "../data/store/libraryRepository";
import { IndexedDbRepository } from "../data/store/indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "../data/store/sqliteRepository";
import { load } from "../data/desktop/sql";
import type { Clock } from "../data/records/clock";
import { useHarnessInSuite } from "./hostHarness";

export interface StoreKind {
  name: "sqlite" | "indexeddb";
  open(clock?: Clock): Promise<LibraryRepository>;
  /** Two repositories on one fresh database, as two tabs (or the host's two callers) would hold it. */
  openTwo(clock?: Clock): Promise<[LibraryRepository, LibraryRepository]>;
}

let databaseCounter = 0;

/** Both stores, for `describe.each`; the harness starts once for the calling test file. */
export function bothStores(): StoreKind[] {
  useHarnessInSuite({ beforeAll, afterAll });
  return [
    {
      name: "sqlite",
      async open(clock) {
        databaseCounter += 1;
        const db = await load(`sqlite:flow-${databaseCounter}.db`);
        for (const statement of TABLE_STATEMENTS) await db.execute(statement);
        return new SqliteRepository(db, clock);
      },
      async openTwo(clock) {
        const first = (await this.open(clock)) as SqliteRepository;
        return [first, new SqliteRepository(await load(`sqlite:flow-${databaseCounter}.db`), clock)];
      },
    },
    {
      name: "indexeddb",
      async open(clock) {
        return new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange, clock });
      },
      async openTwo(clock) {
        const indexedDB = new IDBFactory();
        return [new IndexedDbRepository({ indexedDB, IDBKeyRange, clock }), new IndexedDbRepository({ indexedDB, IDBKeyRange, clock })];
      },
    },
  ];
}
