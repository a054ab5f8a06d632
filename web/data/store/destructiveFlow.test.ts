import { expect, test } from "vitest";
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { destructiveFlowsSettled, isDestructiveFlowRunning, registerBackgroundWriter, runDestructiveFlow } from "./destructiveFlow";
import { updateBookkeepingList } from "./bookkeepingQueue";
import { IndexedDbRepository } from "./indexedDbRepository";

test("a second destructive flow fails at once while the first runs", async () => {
  let release!: () => void;
  const first = runDestructiveFlow("restore", () => new Promise<void>((resolve) => (release = resolve)));
  expect(isDestructiveFlowRunning()).toBe(true);
  await expect(runDestructiveFlow("merge", async () => "never")).rejects.toThrow("Another library change is still running.");
  release();
  await first;
  expect(isDestructiveFlowRunning()).toBe(false);
  await expect(runDestructiveFlow("merge", async () => "ran")).resolves.toBe("ran");
});

test("overlapping bookkeeping writers never lose an entry", async () => {
  const repository = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  await Promise.all(
    Array.from({ length: 10 }, (_, i) => updateBookkeepingList<number>(repository, "localBackups:v1", (list) => ({ list: [i, ...list], result: undefined }))),
  );
  const stored = JSON.parse((await repository.getMeta("localBackups:v1"))!);
  expect([...stored].sort((a: number, b: number) => a - b)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
});

test("a flow first stops the background writers under way and waits for each to end", async () => {
  const order: string[] = [];
  let ended = () => {};
  const unregister = registerBackgroundWriter(() => {
    order.push("stop asked");
    return new Promise<void>((resolve) => (ended = resolve));
  });
  const flow = runDestructiveFlow("restore", async () => void order.push("flow runs"));
  await Promise.resolve();
  expect(order).toEqual(["stop asked"]);
  order.push("writer ended");
  unregister();
  ended();
  await flow;
  expect(order).toEqual(["stop asked", "writer ended", "flow runs"]);
  await destructiveFlowsSettled();
  expect(isDestructiveFlowRunning()).toBe(false);
});

test.each([
  ["a flow that fails runs the writers it stopped again", async () => Promise.reject(new Error("Password is incorrect.")), 1],
  ["a flow that succeeds leaves them stopped", async () => undefined, 0],
])("%s", async (_case, flow, resumed) => {
  let resumes = 0;
  const unregister = registerBackgroundWriter(
    async () => unregister(),
    () => (resumes += 1),
  );
  await runDestructiveFlow("delete account", flow).catch(() => undefined);
  expect(resumes).toBe(resumed);
  expect(isDestructiveFlowRunning()).toBe(false);
});
