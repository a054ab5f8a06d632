// Statements sent without waiting go to the host in batches: each still runs and answers as its own
// command, in the order sent, through the host's real dispatch (the bridge harness).
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { useHarnessInSuite } from "../../test/hostHarness";
import { HOST_MARKER_NAME, type HostMarker } from "./desktopShell";
import { BATCH_CALLS, BATCH_CHARACTERS } from "./core";
import { load } from "./sql";

const harness = useHarnessInSuite({ beforeAll, afterAll });

/** Counts the marker's messages: single commands and batches, with each batch's size. */
function watchedMarker() {
  const marker = (globalThis as unknown as Record<string, HostMarker>)[HOST_MARKER_NAME];
  const messages: (string | number)[] = [];
  const watched: HostMarker = {
    ...marker,
    invoke: (command, argumentsJson) => (messages.push(command), marker.invoke(command, argumentsJson)),
    invokeBatch: (calls) => (messages.push(calls.length), marker.invokeBatch!(calls)),
  };
  (globalThis as unknown as Record<string, HostMarker>)[HOST_MARKER_NAME] = watched;
  return { messages, restore: () => void ((globalThis as unknown as Record<string, HostMarker>)[HOST_MARKER_NAME] = marker) };
}

describe("command batches", () => {
  test("statements sent without waiting go together, each answered on its own, and a later query runs after them all", async () => {
    expect(harness()).toBeDefined();
    const db = await load("sqlite:batches.db");
    await db.execute("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, n TEXT NOT NULL)");
    const watched = watchedMarker();
    try {
      const count = BATCH_CALLS + 44;
      const writes = Array.from({ length: count }, (_, i) =>
        // One statement in the middle fails (NOT NULL): only its own call rejects, with the host's text.
        db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", [`i${i}`, i === 7 ? null : String(i)]),
      );
      const read = db.select<{ id: string }>("SELECT id FROM items ORDER BY rowid");
      const answers = await Promise.allSettled(writes);
      expect(answers.filter((answer) => answer.status === "rejected").map((answer) => (answer as PromiseRejectedResult).reason)).toEqual([
        "error returned from database: (code: 1299) NOT NULL constraint failed: items.n",
      ]);
      expect(answers[8]).toEqual({ status: "fulfilled", value: { rowsAffected: 1, lastInsertId: 8 } });
      expect((await read).map((row) => row.id)).toEqual(Array.from({ length: count }, (_, i) => `i${i}`).filter((id) => id !== "i7"));
      // The first goes at once, the rest of the turn in batches; the query sends what is queued first.
      expect(watched.messages).toEqual([1, BATCH_CALLS, count - 1 - BATCH_CALLS, "plugin:sql|select"]);
    } finally {
      watched.restore();
    }
  });

  test("a lone statement goes to the host at once, not after the page's next task, and one after it in the same turn waits", async () => {
    const db = await load("sqlite:batches-lone.db");
    await db.execute("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, n TEXT NOT NULL)");
    const watched = watchedMarker();
    try {
      const first = db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", ["a", "1"]);
      expect(watched.messages).toEqual([1]);
      const second = db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", ["b", "2"]);
      const third = db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", ["c", "3"]);
      expect(watched.messages).toEqual([1]);
      await Promise.all([first, second, third]);
      expect(watched.messages).toEqual([1, 2]);
      // A turn that begins with the answers begins again with a statement sent at once.
      const fourth = db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", ["d", "4"]);
      expect(watched.messages).toEqual([1, 2, 1]);
      await fourth;
      expect((await db.select<{ id: string }>("SELECT id FROM items ORDER BY rowid")).map((row) => row.id)).toEqual(["a", "b", "c", "d"]);
    } finally {
      watched.restore();
    }
  });

  test("a batch goes once its arguments reach the size of a message, and the rest follow in the next", async () => {
    const db = await load("sqlite:batches-size.db");
    await db.execute("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, n TEXT NOT NULL)");
    const query = "INSERT INTO items (id, n) VALUES ($1, $2)";
    const value = "v".repeat(40_000);
    const argumentLength = JSON.stringify({ db: db.path, query, values: ["i00", value] }).length;
    const perBatch = Math.ceil(BATCH_CHARACTERS / argumentLength);
    const count = perBatch + 3;
    const watched = watchedMarker();
    try {
      await Promise.all(Array.from({ length: count }, (_, i) => db.execute(query, [`i${String(i).padStart(2, "0")}`, value])));
      const [row] = await db.select<{ count: number }>("SELECT COUNT(*) AS count FROM items");
      expect(row.count).toBe(count);
      // The first goes at once, as a turn's first call does.
      expect(watched.messages).toEqual([1, perBatch, 2, "plugin:sql|select"]);
    } finally {
      watched.restore();
    }
  });

  test("a statement of a large value goes alone, after those sent before it", async () => {
    const db = await load("sqlite:batches-large.db");
    await db.execute("CREATE TABLE items (id TEXT PRIMARY KEY NOT NULL, n TEXT NOT NULL)");
    const watched = watchedMarker();
    try {
      const small = db.execute("INSERT INTO items (id, n) VALUES ($1, $2)", ["small", "x"]);
      const large = db.execute("INSERT OR REPLACE INTO items (id, n) VALUES ($1, $2)", ["small", "y".repeat(100_000)]);
      await Promise.all([small, large]);
      const [row] = await db.select<{ length: number }>("SELECT length(n) AS length FROM items");
      expect(row.length).toBe(100_000);
      expect(watched.messages).toEqual([1, "plugin:sql|execute", "plugin:sql|select"]);
    } finally {
      watched.restore();
    }
  });
});
