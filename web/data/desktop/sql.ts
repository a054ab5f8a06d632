// The page-side client of the host's database service, loaded on demand.
import { invoke } from "./core";

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export interface SqlDatabase {
  readonly path: string;
  execute(query: string, values?: unknown[]): Promise<ExecuteResult>;
  select<Row>(query: string, values?: unknown[]): Promise<Row[]>;
  close(): Promise<void>;
  /**
   * A mark that moves whenever a statement changing the database is sent or answered, and nothing
   * while one is unanswered: a read in several selects that sees the same mark before and after saw
   * no change in between (the host runs one database's commands in the order they arrive).
   */
  writeMark?(): number | undefined;
}

/** Per database, every `execute` sent and answered by this page, whichever handle sent it. */
const writesByPath = new Map<string, { sent: number; answered: number }>();

function writesOf(path: string) {
  let writes = writesByPath.get(path);
  if (!writes) {
    writes = { sent: 0, answered: 0 };
    writesByPath.set(path, writes);
  }
  return writes;
}

function databaseAt(path: string): SqlDatabase {
  return {
    path,
    async execute(query, values = []) {
      const writes = writesOf(path);
      writes.sent += 1;
      try {
        const [rowsAffected, lastInsertId] = await invoke<[number, number]>("plugin:sql|execute", { db: path, query, values });
        return { rowsAffected, lastInsertId };
      } finally {
        writes.answered += 1;
      }
    },
    select: (query, values = []) => invoke("plugin:sql|select", { db: path, query, values }),
    async close() {
      await invoke("plugin:sql|close", { db: path });
    },
    writeMark() {
      const writes = writesOf(path);
      return writes.sent === writes.answered ? writes.sent : undefined;
    },
  };
}

/** Opens (or reopens) a connection string such as "sqlite:leafmark.db" in the host. */
export async function load(db: string): Promise<SqlDatabase> {
  return databaseAt(await invoke<string>("plugin:sql|load", { db }));
}

/**
 * Opens a connection string and hands back its database at once, without waiting for the host: the
 * host runs one string's commands in the order they arrive, so commands sent meanwhile run after
 * the opening. `opened` settles with the opening's answer; until it has, a command's answer may be
 * the host's "not loaded" error.
 */
export function loadInFlight(db: string): { database: SqlDatabase; opened: Promise<void> } {
  const opened = invoke<string>("plugin:sql|load", { db }).then((path) => {
    if (path !== db) throw `The host opened ${db} as ${path}.`;
  });
  return { database: databaseAt(db), opened };
}
