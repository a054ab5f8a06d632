// Bundled into the running Leafmark window by bench/desktop.py: the page's own SQLite store writing
// generated books through the real web view and host (nothing here is part of the program).
import { load } from "../web/data/desktop/sql";
import { SqliteRepository, TABLE_STATEMENTS } from "../web/data/store/sqliteRepository";
import { executeInOrder } from "../web/data/store/statementPipeline";
import { generatedBooks } from "../web/bench/generatedLibrary";
import { timeFlows } from "../web/bench/flowFigures";
import { timeLargeFlows } from "../web/bench/largeFlowFigures";

async function openStore(db: string): Promise<SqliteRepository> {
  const sql = await load(db);
  await executeInOrder(
    sql,
    TABLE_STATEMENTS.map((statement) => [statement, []] as const),
  );
  return new SqliteRepository(sql);
}

(window as unknown as Record<string, unknown>).__leafmarkBench = {
  /** Milliseconds of one `bulkPutBooks` of `count` generated books into a new database `db`. */
  async bulkPutBooks(db: string, count: number): Promise<number> {
    const store = await openStore(db);
    const books = generatedBooks(count);
    const start = performance.now();
    await store.bulkPutBooks(books);
    return performance.now() - start;
  },
  /** Milliseconds of each many-record flow on a new database `db` filled with `count` generated books and four backups. */
  async flows(db: string, count: number): Promise<Record<string, unknown>> {
    const { imported, restored, ...times } = await timeFlows(await openStore(db), count);
    return { ...times, importedBooks: imported.length, restoredBooks: restored.length };
  },
  /** Milliseconds of each flow over a whole library of `count` generated books on a new database `db`. */
  async largeFlows(db: string, count: number): Promise<Record<string, unknown>> {
    return { ...(await timeLargeFlows(await openStore(db), count)) };
  },
  /** One execute whose value is a text of `bytes` bytes; answers its milliseconds. */
  async largeArgument(db: string, bytes: number): Promise<number> {
    const sql = await load(db);
    await sql.execute("CREATE TABLE IF NOT EXISTS metadata (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    const start = performance.now();
    await sql.execute("INSERT OR REPLACE INTO metadata (key, value) VALUES ($1, $2)", ["large", "x".repeat(bytes)]);
    return performance.now() - start;
  },
};
