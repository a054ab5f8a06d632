import { expect, test } from "vitest";
import { startSyncInBackground, type BackgroundSyncTarget } from "./backgroundSync";

const verified = { emailVerified: true };

test.each<[string, BackgroundSyncTarget, boolean]>([
  ["a verified account with a store", { repository: {}, account: verified }, true],
  ["no store yet", { repository: undefined, account: verified }, false],
  ["signed out", { repository: {}, account: undefined }, false],
  ["an unverified account", { repository: {}, account: { emailVerified: false } }, false],
])("%s: a pass starts only for a verified account with a store", (_case, target, starts) => {
  let passes = 0;
  startSyncInBackground(target, async () => void (passes += 1));
  expect(passes).toBe(starts ? 1 : 0);
});

test("a failed pass does not reach the write that started it", async () => {
  const unhandled: unknown[] = [];
  const record = (reason: unknown) => void unhandled.push(reason);
  process.on("unhandledRejection", record);
  try {
    expect(() => startSyncInBackground({ repository: {}, account: verified }, () => Promise.reject(new Error("offline")))).not.toThrow();
    // Node reports a rejection nobody handled once the current task's microtasks have run.
    await new Promise((resolve) => setTimeout(resolve, 0));
  } finally {
    process.off("unhandledRejection", record);
  }
  expect(unhandled).toEqual([]);
});
