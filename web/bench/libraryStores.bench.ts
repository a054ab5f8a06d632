// Writing and reading 1,000 and 10,000 generated books on both stores: SQLite through the host's
// bridge harness (the real dispatch and database service), IndexedDB on fake-indexeddb.
// The raw SQLite figures of the same statements are printed by bench/bridge-dispatch.sh beside these.
// Run: cd web && npx vitest bench --run bench/libraryStores.bench.ts (build the host first).
import { afterAll, beforeAll, bench, describe } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../data/store/indexedDbRepository";
import { SqliteRepository, TABLE_STATEMENTS } from "../data/store/sqliteRepository";
import { load } from "../data/desktop/sql";
import { harnessAvailable, useHarnessInSuite } from "../test/hostHarness";
import { generatedBooks } from "./generatedLibrary";
import type { LibraryRepository } from "../data/store/libraryRepository";

if (harnessAvailable()) useHarnessInSuite({ beforeAll, afterAll });
let databases = 0;

async function openSqlite(): Promise<LibraryRepository> {
  databases += 1;
  const db = await load(`sqlite:bench-${databases}.db`);
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  return new SqliteRepository(db);
}

const openIndexedDb = async (): Promise<LibraryRepository> => new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });

for (const size of [1_000, 10_000]) {
  const books = generatedBooks(size);
  for (const [name, open] of [
    ["SQLite through the bridge", openSqlite],
    ["IndexedDB", openIndexedDb],
  ] as const) {
    if (name.startsWith("SQLite") && !harnessAvailable()) continue;
    describe(`${name}, ${size.toLocaleString("en")} books`, () => {
      let filled: LibraryRepository | undefined;
      bench(
        "bulkPutBooks into an empty store",
        async () => {
          await (await open()).bulkPutBooks(books);
        },
        { iterations: 3, warmupIterations: 0, time: 0 },
      );
      bench(
        "listBooks",
        async () => {
          if (!filled) {
            filled = await open();
            await filled.bulkPutBooks(books);
          }
          await filled.listBooks();
        },
        { iterations: 5, warmupIterations: 1, time: 0 },
      );
    });
  }
}
