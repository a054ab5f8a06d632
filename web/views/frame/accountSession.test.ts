// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, expect, test, vi } from "vitest";
import { accountCheckHoldMs, useAccountSession } from "./accountSession";
import type { RootServices } from "./rootServices";

const reader = { id: "u1", email: "reader@example.test", displayName: "Reader", emailVerified: true };
const services: RootServices = { checkServerVersion: async () => undefined, getCurrentUser: async () => reader };

afterEach(() => vi.useRealTimers());

test.each([
  { screen: "drawn", settle: (draw: () => void) => draw() },
  { screen: "never drawn", settle: () => vi.advanceTimersByTime(accountCheckHoldMs) },
])("the account check's answer waits for the library's first screen ($screen)", async ({ settle }) => {
  vi.useFakeTimers();
  let draw!: () => void;
  const drawn = new Promise<void>((resolve) => (draw = resolve));
  const { result } = renderHook(() =>
    useAccountSession(
      () => undefined,
      () => drawn,
    ),
  );
  act(() => void result.current.fetchAccount(services));
  await act(() => vi.advanceTimersByTimeAsync(accountCheckHoldMs - 1));
  expect(result.current).toMatchObject({ account: undefined, accountCheckFinished: false });

  await act(async () => {
    settle(draw);
    await vi.advanceTimersByTimeAsync(0);
  });
  expect(result.current).toMatchObject({ account: reader, accountCheckFinished: true });
});
