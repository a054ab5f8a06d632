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
}

/** Opens (or reopens) a connection string such as "sqlite:leafmark.db" in the host. */
export async function load(db: string): Promise<SqlDatabase> {
  const path = await invoke<string>("plugin:sql|load", { db });
  return {
    path,
    async execute(query, values = []) {
      const [rowsAffected, lastInsertId] = await invoke<[number, number]>("plugin:sql|execute", { db: path, query, values });
      return { rowsAffected, lastInsertId };
    },
    select: (query, values = []) => invoke("plugin:sql|select", { db: path, query, values }),
    async close() {
      await invoke("plugin:sql|close", { db: path });
    },
  };
}
