// The flows that write many records, on a generated library with four backups stored: taking a backup,
// listing the stored backups (what every start does), a 1,500-row Goodreads import applied and undone,
// and restoring the newest backup, each run as the page runs it (safety backup, writes, history, the
// reload of the three lists). Floors of the same run: JSON.stringify of the library, parsing one
// backup's text, and plain IndexedDB writes of the same records in one transaction.
// SQLite goes through the host's bridge harness (build the host first); IndexedDB is fake-indexeddb.
// Run: bash bench/flows.sh   (BENCH_BOOKS, BENCH_RUNS, BENCH_STORES=sqlite,indexeddb)
import { IDBFactory, IDBKeyRange } from "../web/bench/fakeIndexedDb";
import { startHarness } from "../web/test/hostHarness";
import { load } from "../web/data/desktop/sql";
import { SqliteRepository, TABLE_STATEMENTS } from "../web/data/store/sqliteRepository";
import { IndexedDbRepository } from "../web/data/store/indexedDbRepository";
import type { LibraryRepository } from "../web/data/store/libraryRepository";
import { timeFlows, type FlowTimes } from "../web/bench/flowFigures";
import { plainIndexedDbWrites } from "../web/bench/plainIndexedDbWrites";
import { figures, type Timing } from "./timing";

const size = Number(process.env.BENCH_BOOKS ?? 10_000);
const runs = Number(process.env.BENCH_RUNS ?? 3);
const stores = (process.env.BENCH_STORES ?? "sqlite,indexeddb").split(",");

function summary(times: number[]): Timing {
  const sorted = [...times].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
}

let databases = 0;
async function openStore(kind: string): Promise<LibraryRepository> {
  if (kind === "indexeddb") return new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  databases += 1;
  const db = await load(`sqlite:bench-flows-${databases}.db`);
  for (const statement of TABLE_STATEMENTS) await db.execute(statement);
  return new SqliteRepository(db);
}

const line = (label: string, times: number[], floor?: { label: string; times: number[] }) => {
  const own = summary(times);
  if (!floor) return console.log(`  ${label.padEnd(40)} ${figures(own)}`);
  const base = summary(floor.times);
  console.log(`  ${label.padEnd(40)} ${figures(own)} = ${(own.median / base.median).toFixed(1)}× ${floor.label} (${figures(base)})`);
};

const harness = stores.includes("sqlite") ? startHarness() : undefined;
harness?.install();
try {
  for (const kind of stores) {
    console.log(
      `${kind === "sqlite" ? "SQLite through the bridge harness" : "IndexedDB (fake-indexeddb)"}, ${size.toLocaleString("en-US")} books, 4 backups stored, ${runs} runs: median [min–max]`,
    );
    const all: FlowTimes[] = [];
    const applyFloor: number[] = [];
    const restoreFloor: number[] = [];
    for (let run = 0; run < runs; run += 1) {
      const repository = await openStore(kind);
      const times = await timeFlows(repository, size);
      all.push(times);
      applyFloor.push(await plainIndexedDbWrites(new IDBFactory(), "floor", times.imported));
      restoreFloor.push(await plainIndexedDbWrites(new IDBFactory(), "floor", times.restored));
      if (repository instanceof IndexedDbRepository) repository.close();
    }
    const of = (key: keyof Omit<FlowTimes, "imported" | "restored" | "inside">) => all.map((times) => times[key]);
    const stringify = { label: "stringify of the library", times: of("stringify") };
    const plainWrites = (times: number[]) => (kind === "sqlite" ? stringify : { label: "plain IndexedDB writes", times });
    line("list the stored backups (every start)", of("list"), { label: "parsing one backup", times: of("parseOne") });
    line("create a backup", of("create"), stringify);
    line("apply a 1,500-row Goodreads import", of("apply"), plainWrites(applyFloor));
    line("undo that import", of("undo"), plainWrites(applyFloor));
    line("restore the newest backup", of("restore"), plainWrites(restoreFloor));
  }
} finally {
  await harness?.stop();
}
