// @vitest-environment jsdom
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { IndexedDbRepository } from "../store/indexedDbRepository";
import type { UserAccount } from "./apiEndpoints";
import { renderHook, waitFor } from "@testing-library/react";
import { SyncController, syncFailedMessage, useSyncController, type SyncTarget } from "./syncController";
import { lastSyncKey } from "./syncPass";
import { makeBook } from "../../test/fixtures";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
let target: SyncTarget;
let refreshes = 0;
let tick = 0;
const clock = () => new Date(Date.UTC(2024, 0, 1, 0, 0, tick++));

const syncRequests = () => context.server.requests.filter((request) => request.path === "/sync").length;

beforeEach(async () => {
  await signInVerified(context.server);
  const stored = context.server.store.accountByEmail("reader@example.test")!;
  const account: UserAccount = { id: stored.id, email: stored.email, displayName: stored.displayName, emailVerified: true };
  refreshes = 0;
  tick = 0;
  target = {
    repository: new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange }),
    account,
    refresh: async () => {
      refreshes += 1;
    },
  };
});

const controllerFor = () => new SyncController(() => target, clock);

test("calls during a pass collapse into one rerun that pushes what was written meanwhile", async () => {
  const controller = controllerFor();
  const held = context.server.holdNext("/sync");
  const first = controller.runSync();
  expect(controller.getSnapshot().syncing).toBe(true);
  await held.arrived;
  await target.repository!.putBook(makeBook({ id: "written-during-the-pass" }));
  await Promise.all(Array.from({ length: 5 }, () => controller.runSync()));
  expect(syncRequests()).toBe(1);

  held.release();
  await first;

  expect(syncRequests()).toBe(2);
  expect(JSON.stringify(context.server.lastRequest("/sync")?.body)).toContain("written-during-the-pass");
  expect(refreshes).toBe(2);
  expect(controller.getSnapshot()).toEqual({ syncing: false, lastSync: "2024-01-01T00:00:01.000Z", syncError: undefined });
  expect(await target.repository!.getMeta(lastSyncKey(target.account!.id))).toBe("2024-01-01T00:00:01.000Z");
});

test("a failing rerun keeps the earlier pass's time, shows the error and passes it on", async () => {
  const controller = controllerFor();
  context.server.delayNext("/sync", 100);
  context.server.answerNext("/sync", { status: 500, body: { error: "The cloud is down." } });
  const first = controller.runSync();
  void controller.runSync();

  await expect(first).rejects.toThrow("The cloud is down.");

  expect(controller.getSnapshot()).toEqual({ syncing: false, lastSync: "2024-01-01T00:00:00.000Z", syncError: "The cloud is down." });
  expect(await target.repository!.getMeta(lastSyncKey(target.account!.id))).toBe("2024-01-01T00:00:00.000Z");
  // The next pass starts clean.
  await controller.runSync();
  expect(controller.getSnapshot().syncError).toBeUndefined();
});

test("changes a run could not store are counted and kept until a run that skips none", async () => {
  const controller = controllerFor();
  const unstorable = (id: string) => ({ id, deleted: false, book: { id, title: "", author: "" } });
  const storable = { id: "book-good", deleted: false, book: makeBook({ id: "book-good" }) };
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const answer = (changes: unknown[]) => ({ status: 200, body: { changes, cursor: "5", accepted: 0 } });
  context.server.answerNext("/sync", answer([unstorable("one"), storable, unstorable("two"), unstorable("three"), unstorable("four")]));

  await controller.runSync();
  expect(controller.getSnapshot().skipped).toEqual({
    count: 4,
    reasons: ["one", "two", "three"].map((id) => `Skipped a synchronized book without a title or author (${id}).`),
  });

  context.server.answerNext("/sync", { status: 500, body: { error: "Resting." } });
  await expect(controller.runSync()).rejects.toThrow("Resting.");
  expect(controller.getSnapshot().skipped?.count).toBe(4);

  await controller.runSync();
  expect(controller.getSnapshot().skipped).toBeUndefined();
});

test("an error without a message shows the fallback", async () => {
  const controller = controllerFor();
  target.repository!.listBooks = () => Promise.reject(new Error(""));
  await expect(controller.runSync()).rejects.toThrow();
  expect(controller.getSnapshot().syncError).toBe(syncFailedMessage);
});

test.each([
  ["an unverified account", () => (target.account = { ...target.account!, emailVerified: false })],
  ["no account", () => (target.account = undefined)],
  ["no open store", () => (target.repository = undefined)],
])("%s never syncs", async (_case, arrange) => {
  arrange();
  const controller = controllerFor();
  await controller.runSync();
  expect(syncRequests()).toBe(0);
  expect(controller.getSnapshot().syncing).toBe(false);
});

test("the hook reads the account's last sync time and forgets it when the account goes", async () => {
  await target.repository!.setMeta(lastSyncKey(target.account!.id), "2024-02-02T00:00:00.000Z");
  const { result, rerender } = renderHook((props: SyncTarget) => useSyncController(props), { initialProps: target });
  await waitFor(() => expect(result.current.state.lastSync).toBe("2024-02-02T00:00:00.000Z"));

  rerender({ ...target, account: undefined });
  await waitFor(() => expect(result.current.state.lastSync).toBeUndefined());
});

test("setting what is held already tells no one, a real change does", () => {
  const controller = controllerFor();
  const before = controller.getSnapshot();
  let told = 0;
  controller.subscribe(() => (told += 1));
  controller.setLastSync(undefined);
  controller.clearAccountState();
  expect(told).toBe(0);
  expect(controller.getSnapshot()).toBe(before);

  controller.setLastSync("2024-02-02T00:00:00.000Z");
  controller.setLastSync("2024-02-02T00:00:00.000Z");
  expect(told).toBe(1);
  expect(controller.getSnapshot().lastSync).toBe("2024-02-02T00:00:00.000Z");
});
