// @vitest-environment jsdom
import { IDBFactory, IDBKeyRange } from "fake-indexeddb";
import { getAuthToken, unreachableMessage } from "./apiClient";
import { postRegister, type UserAccount } from "./apiEndpoints";
import {
  handleDeleteAccount,
  handleDeleteCloudData,
  handleLogout,
  failedFinalSyncQuestion,
  unverifiedSignOutQuestion,
  type AccountFlowContext,
} from "./accountFlows";
import { runDestructiveFlow } from "../store/destructiveFlow";
import { IndexedDbRepository } from "../store/indexedDbRepository";
import type { LibraryRepository, StorageKind } from "../store/libraryRepository";
import { SyncController } from "./syncController";
import { cursorResetValue, lastSyncKey, syncCursorKey } from "./syncPass";
import { makeBook } from "../../test/fixtures";
import { signInVerified, useStandInServer } from "../../test/standInServer.vitest";

const context = useStandInServer();
const email = "reader@example.test";

interface Device {
  flow: AccountFlowContext;
  sync: SyncController;
  repository: LibraryRepository;
  questions: string[];
  refreshes: number;
}

/** The flows only read the store's kind; the SQLite kind is the browser store under the other name. */
function storeOfKind(kind: StorageKind): LibraryRepository {
  const store = new IndexedDbRepository({ indexedDB: new IDBFactory(), IDBKeyRange });
  return kind === "indexeddb" ? store : (Object.create(store, { kind: { value: "sqlite" } }) as LibraryRepository);
}

async function signedInDevice(kind: StorageKind, { verified = true, answer = true } = {}): Promise<Device> {
  if (verified) await signInVerified(context.server, email);
  else {
    await postRegister(email, "correct horse", "correct horse", "Reader");
    context.server.requests.length = 0;
  }
  const stored = context.server.store.accountByEmail(email)!;
  const account: UserAccount = { id: stored.id, email, displayName: "Reader", emailVerified: verified };
  const repository = storeOfKind(kind);
  const sync = new SyncController(() => ({ repository, account: device.flow.account, refresh: async () => undefined }));
  const device: Device = { repository, sync, questions: [], refreshes: 0, flow: undefined as unknown as AccountFlowContext };
  device.flow = {
    account,
    repository,
    runSync: sync.runSync,
    confirm: (question) => {
      device.questions.push(question);
      return answer;
    },
    forgetAccount: () => {
      device.flow.account = undefined;
    },
    refreshLibrary: async () => {
      device.refreshes += 1;
    },
  };
  await repository.putBook(makeBook({ id: "book-a" }));
  await repository.putBook(makeBook({ id: "book-gone" }));
  await repository.deleteBook("book-gone");
  await repository.setMeta("localBackups:v1", "[]");
  await repository.setMeta(syncCursorKey(account.id), "7");
  return device;
}

async function leftBehind(repository: LibraryRepository, accountId: string) {
  return {
    books: (await repository.listBooks()).length,
    tombstones: (await repository.listTombstones()).length,
    backups: await repository.getMeta("localBackups:v1"),
    cursor: await repository.getMeta(syncCursorKey(accountId)),
  };
}

const paths = () => context.server.requests.map((request) => request.path);
const kept = { books: 1, tombstones: 1, backups: "[]", cursor: "7" };
const emptied = { books: 0, tombstones: 0, backups: undefined, cursor: cursorResetValue };

describe("sign-out", () => {
  test.each([
    ["the SQLite store keeps everything and asks nothing", "sqlite", true, [], ["/auth/logout"], kept, 0],
    ["the browser store syncs a last time, then empties itself", "indexeddb", true, [], ["/sync", "/auth/logout"], emptied, 1],
  ] as const)("%s", async (_case, kind, verified, questions, requests, after, refreshes) => {
    const device = await signedInDevice(kind, { verified });
    const accountId = device.flow.account!.id;

    await expect(handleLogout(device.flow)).resolves.toBe(true);

    expect(device.questions).toEqual(questions);
    expect(paths()).toEqual(requests);
    expect(device.flow.account).toBeUndefined();
    expect(getAuthToken()).toBeUndefined();
    expect(await leftBehind(device.repository, accountId)).toEqual(after);
    expect(device.refreshes).toBe(refreshes);
  });

  test("a failed final pass asks first; a refusal keeps the account and the library", async () => {
    const device = await signedInDevice("indexeddb", { answer: false });
    context.server.answerNext("/sync", { status: 500, body: { error: "Sync is resting." } });

    await expect(handleLogout(device.flow)).resolves.toBe(false);

    expect(device.questions).toEqual([failedFinalSyncQuestion]);
    expect(device.flow.account).toBeDefined();
    expect(getAuthToken()).toBeDefined();
    expect(await device.repository.listBooks()).toHaveLength(1);
  });

  test("an unreachable server: the token goes, the flow stops with the error, a second sign-out finishes offline", async () => {
    const device = await signedInDevice("indexeddb");
    const accountId = device.flow.account!.id;
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    context.server.answerNext("/sync", { dropConnection: true });
    context.server.answerNext("/auth/logout", { dropConnection: true });

    await expect(handleLogout(device.flow)).rejects.toThrow(unreachableMessage);
    expect(getAuthToken()).toBeUndefined();
    expect(device.flow.account).toBeDefined();
    expect(await device.repository.listBooks()).toHaveLength(1);

    const sent = context.server.requests.length;
    await expect(handleLogout(device.flow)).resolves.toBe(true);
    expect(device.questions).toEqual([failedFinalSyncQuestion, failedFinalSyncQuestion]);
    expect(context.server.requests.length).toBe(sent);
    expect(await leftBehind(device.repository, accountId)).toEqual(emptied);
  });

  test.each([
    ["with books asks, and a refusal keeps everything", 1, false, [unverifiedSignOutQuestion], false],
    ["without books signs out without a question", 0, false, [], true],
  ])("an unverified account in the browser store %s", async (_case, books, answer, questions, signedOut) => {
    const device = await signedInDevice("indexeddb", { verified: false, answer });
    if (books === 0) await device.repository.deleteBook("book-a");

    await expect(handleLogout(device.flow)).resolves.toBe(signedOut);

    expect(device.questions).toEqual(questions);
    expect(paths()).not.toContain("/sync");
    expect(device.flow.account === undefined).toBe(signedOut);
  });

  test("without an account nothing happens", async () => {
    const device = await signedInDevice("indexeddb");
    device.flow.account = undefined;
    await expect(handleLogout(device.flow)).resolves.toBe(false);
    expect(paths()).toEqual([]);
  });
});

describe("deleting the cloud copy and the account", () => {
  test.each([
    ["the cloud copy, SQLite store", "sqlite", "cloud", { ...kept, tombstones: 0, cursor: cursorResetValue }],
    ["the cloud copy, browser store", "indexeddb", "cloud", emptied],
    ["the account, SQLite store", "sqlite", "account", { ...kept, tombstones: 0, cursor: cursorResetValue }],
    ["the account, browser store", "indexeddb", "account", emptied],
  ] as const)("deleting %s", async (_case, kind, what, after) => {
    const device = await signedInDevice(kind);
    const accountId = device.flow.account!.id;
    // A pass first, so the server holds a cloud copy (and the sent deletion is cleared here).
    await device.flow.runSync();
    expect(context.server.store.cloudRecords(accountId)).not.toEqual([]);
    context.server.requests.length = 0;

    if (what === "cloud") await handleDeleteCloudData(device.flow);
    else await handleDeleteAccount(device.flow, "correct horse");

    expect(paths()).toEqual(what === "cloud" ? ["/account/cloud-library", "/auth/logout"] : ["/account/delete"]);
    expect(context.server.store.cloudRecords(accountId)).toEqual([]);
    expect(context.server.store.accounts.has(accountId)).toBe(what === "cloud");
    expect(getAuthToken()).toBeUndefined();
    expect(device.flow.account).toBeUndefined();
    expect(await leftBehind(device.repository, accountId)).toEqual(after);
  });

  test("a wrong password shows the server's text and changes nothing", async () => {
    const device = await signedInDevice("indexeddb");
    const accountId = device.flow.account!.id;

    await expect(handleDeleteAccount(device.flow, "wrong")).rejects.toThrow("Password is incorrect.");

    expect(device.flow.account).toBeDefined();
    expect(getAuthToken()).toBeDefined();
    expect(await leftBehind(device.repository, accountId)).toEqual(kept);
  });

  test("a success without the server's confirmation clears nothing", async () => {
    const device = await signedInDevice("indexeddb");
    context.server.answerNext("/account/delete", { status: 200, body: {} });
    await expect(handleDeleteAccount(device.flow, "correct horse")).rejects.toThrow("Could not delete the account.");
    expect(device.flow.account).toBeDefined();
    expect(await device.repository.listBooks()).toHaveLength(1);
  });

  test("waits its turn: while another destructive flow runs it fails and sends nothing", async () => {
    const device = await signedInDevice("indexeddb");
    let finish = () => {};
    const other = runDestructiveFlow("restore", () => new Promise<void>((resolve) => (finish = resolve)));

    await expect(handleDeleteCloudData(device.flow)).rejects.toThrow("Another library change is still running");

    finish();
    await other;
    expect(paths()).toEqual([]);
    expect(device.flow.account).toBeDefined();
  });
});

describe("a pass that is running when the library is cleared or the account leaves", () => {
  /** Another device's book waits on the server; this device's pass is held there until released. */
  async function passInFlight(device: Device) {
    const accountId = device.flow.account!.id;
    await device.flow.runSync();
    const cloudBook = {
      id: "book-elsewhere",
      entityType: "book",
      deleted: false,
      book: makeBook({ id: "book-elsewhere" }),
      clientUpdatedAt: "2030-01-01T00:00:00.000Z",
    };
    const held = context.server.holdNext("/sync", { status: 200, body: { changes: [cloudBook], cursor: "99", accepted: 1 } });
    await device.repository.setMeta(lastSyncKey(accountId), "before");
    const running = device.sync.runSync();
    await held.arrived;
    return { running, release: held.release };
  }

  test.each([
    ["deleting the cloud copy", (device: Device) => handleDeleteCloudData(device.flow)],
    ["deleting the account", (device: Device) => handleDeleteAccount(device.flow, "correct horse")],
  ])("%s in the browser store waits for it, and it writes nothing into the emptied store", async (_case, flow) => {
    const device = await signedInDevice("indexeddb");
    const accountId = device.flow.account!.id;
    const pass = await passInFlight(device);

    const flowDone = flow(device);
    pass.release();
    await Promise.all([flowDone, pass.running]);

    expect(await device.repository.listBooks()).toEqual([]);
    expect(await device.repository.getMeta(syncCursorKey(accountId))).toBe(cursorResetValue);
    expect(await device.repository.getMeta(lastSyncKey(accountId))).toBeUndefined();
    expect(device.sync.getSnapshot()).toMatchObject({ syncing: false, syncError: undefined });
  });

  test("signing out of the SQLite store: the pass answered afterwards keeps its records, cursor and time to itself", async () => {
    const device = await signedInDevice("sqlite");
    const accountId = device.flow.account!.id;
    const pass = await passInFlight(device);
    const cursor = await device.repository.getMeta(syncCursorKey(accountId));

    await expect(handleLogout(device.flow)).resolves.toBe(true);
    pass.release();
    await pass.running;

    expect((await device.repository.listBooks()).map((book) => book.id)).toEqual(["book-a"]);
    expect(await device.repository.getMeta(syncCursorKey(accountId))).toBe(cursor);
    expect(await device.repository.getMeta(lastSyncKey(accountId))).toBe("before");
  });

  test("a pass asked for while a destructive flow runs starts only after it and pushes what the flow wrote", async () => {
    const device = await signedInDevice("indexeddb");
    let open = () => {};
    const gate = new Promise<void>((resolve) => (open = resolve));
    const restore = runDestructiveFlow("restore", async () => {
      await gate;
      await device.repository.putBook(makeBook({ id: "book-restored" }));
    });
    const pass = device.sync.runSync();
    open();
    await Promise.all([restore, pass]);

    expect(paths()).toEqual(["/sync"]);
    expect(JSON.stringify(context.server.lastRequest("/sync")?.body)).toContain("book-restored");
  });
});
