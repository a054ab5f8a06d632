// @vitest-environment jsdom
import { renderHook, waitFor } from "@testing-library/react";
import { announceUpdateRequired, getAuthToken, setAuthToken } from "./apiClient";
import type { UserAccount } from "./apiEndpoints";
import {
  accountWelcomeDismissedKey,
  startAccountFetch,
  startServerVersionWatch,
  useServerVersionWatch,
  useStartupAccountFetch,
  type AccountFetchHandlers,
} from "./serverVersionWatch";
import { signInVerified, useStandInServer } from "../test/standInServer.vitest";

const context = useStandInServer();

const probeCount = () => context.server.requests.filter((request) => request.path === "").length;

/** Waits (on timeouts, which the interval test leaves real) until the server has seen `count` probes. */
async function probesReach(count: number): Promise<void> {
  for (let waited = 0; probeCount() < count && waited < 2_000; waited += 10) {
    await new Promise((resolve) => setTimeout(resolve, 10));
  }
  await new Promise((resolve) => setTimeout(resolve, 30));
  expect(probeCount()).toBe(count);
}

describe("version watch", () => {
  test("probes at once, on every focus and on each interval, until stopped", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    onTestFinished(() => void vi.useRealTimers());
    const stop = startServerVersionWatch(window, () => undefined);
    onTestFinished(stop);
    await probesReach(1);
    window.dispatchEvent(new Event("focus"));
    await probesReach(2);
    vi.advanceTimersByTime(299_999);
    await probesReach(2);
    vi.advanceTimersByTime(1);
    await probesReach(3);
    stop();
    window.dispatchEvent(new Event("focus"));
    vi.advanceTimersByTime(300_000);
    await probesReach(3);
  });

  test("reports the required version from a probe, or \"newer\" when the event names none", async () => {
    context.server.setVersions({ appVersion: "1.0.4" });
    const required: string[] = [];
    const stop = startServerVersionWatch(window, (version) => required.push(version));
    onTestFinished(stop);
    await waitFor(() => expect(required).toEqual(["1.0.4"]));
    announceUpdateRequired();
    expect(required).toEqual(["1.0.4", "newer"]);
  });
});

describe("start-up account fetch", () => {
  function recordingHandlers(): AccountFetchHandlers & { calls: string[]; account?: UserAccount } {
    const handlers = {
      calls: [] as string[],
      account: undefined as UserAccount | undefined,
      onAccount: (account: UserAccount) => {
        handlers.account = account;
        handlers.calls.push("account");
      },
      onOfferWelcome: () => handlers.calls.push("welcome"),
      onSettled: () => handlers.calls.push("settled"),
    };
    return handlers;
  }

  test("a stored token's account becomes the account", async () => {
    await signInVerified(context.server);
    const handlers = recordingHandlers();
    startAccountFetch(handlers, "");
    await waitFor(() => expect(handlers.calls).toEqual(["account", "settled"]));
    expect(handlers.account).toMatchObject({ email: "reader@example.test", emailVerified: true });
  });

  test.each([
    ["no token offers the welcome", "", undefined, null, ["welcome", "settled"]],
    ["an expired token offers the welcome and is forgotten", "", "expired", null, ["welcome", "settled"]],
    ["a verify link holds it back, even empty", "?verify=", undefined, null, ["settled"]],
    ["a reset link holds it back", "?reset=abc", undefined, null, ["settled"]],
    ["a dismissed welcome is not offered again", "", undefined, "1", ["settled"]],
  ])("%s", async (_rule, search, token, dismissed, calls) => {
    setAuthToken(token);
    if (dismissed) localStorage.setItem(accountWelcomeDismissedKey, dismissed);
    const handlers = recordingHandlers();
    startAccountFetch(handlers, search);
    await waitFor(() => expect(handlers.calls).toEqual(calls));
    expect(getAuthToken()).toBeUndefined();
  });

  test("an answer that arrives after tear-down is dropped", async () => {
    await signInVerified(context.server);
    context.server.delayNext("/auth/me", 50);
    const handlers = recordingHandlers();
    startAccountFetch(handlers, "")();
    await new Promise((resolve) => setTimeout(resolve, 150));
    expect(handlers.calls).toEqual([]);
  });
});

test("the hooks under strict mode settle the account once and keep watching the version", async () => {
  await signInVerified(context.server);
  context.server.setVersions({ minimumClientVersion: "1.0.0", appVersion: "1.0.3" });
  const settled = vi.fn();
  const onAccount = vi.fn();
  const { unmount } = renderHook(
    () => {
      useServerVersionWatch(() => undefined);
      useStartupAccountFetch({ onAccount, onOfferWelcome: () => undefined, onSettled: settled });
    },
    { reactStrictMode: true },
  );
  await waitFor(() => expect(settled).toHaveBeenCalledTimes(1));
  expect(onAccount).toHaveBeenCalledTimes(1);
  const probes = probeCount();
  window.dispatchEvent(new Event("focus"));
  await waitFor(() => expect(probeCount()).toBe(probes + 1));
  unmount();
  window.dispatchEvent(new Event("focus"));
  await new Promise((resolve) => setTimeout(resolve, 100));
  expect(probeCount()).toBe(probes + 1);
});
