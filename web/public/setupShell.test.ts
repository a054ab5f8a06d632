// @vitest-environment jsdom
// The worker is registered after the window's load and the first screen, once, and never before both.
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import { setupShell, workerRegistrationLatestMs } from "./setupShell";

let register: ReturnType<typeof vi.fn>;

beforeEach(() => {
  vi.useFakeTimers();
  register = vi.fn(() => Promise.resolve({}));
  Object.defineProperty(navigator, "serviceWorker", { configurable: true, value: { register } });
});

afterEach(() => {
  vi.useRealTimers();
  Reflect.deleteProperty(navigator, "serviceWorker");
});

/** Lets the settled promises of the shell run their continuations. */
const settle = () => vi.advanceTimersByTimeAsync(0);

test("the worker waits for the load and for the first screen, then registers once", async () => {
  let shown: () => void = () => undefined;
  setupShell(new Promise<void>((resolve) => (shown = resolve)));
  window.dispatchEvent(new Event("load"));
  window.dispatchEvent(new Event("load"));
  await settle();
  expect(register).not.toHaveBeenCalled();

  shown();
  await settle();
  expect(register).toHaveBeenCalledTimes(1);
  expect(register).toHaveBeenCalledWith("/sw.js", { scope: "/" });
});

test("a first screen drawn before the load still waits for the load", async () => {
  setupShell(Promise.resolve());
  await settle();
  expect(register).not.toHaveBeenCalled();
  window.dispatchEvent(new Event("load"));
  await settle();
  expect(register).toHaveBeenCalledTimes(1);
});

test("after the load the worker waits for the first screen, or at most a while when it never comes", async () => {
  setupShell(new Promise<void>(() => undefined));
  window.dispatchEvent(new Event("load"));
  await vi.advanceTimersByTimeAsync(workerRegistrationLatestMs - 1);
  expect(register).not.toHaveBeenCalled();
  await vi.advanceTimersByTimeAsync(1);
  expect(register).toHaveBeenCalledTimes(1);
});

test("a failed registration is a console warning and nothing more", async () => {
  const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
  const failure = new Error("blocked");
  register.mockImplementation(() => Promise.reject(failure));
  setupShell(Promise.resolve());
  window.dispatchEvent(new Event("load"));
  await settle();
  expect(warn).toHaveBeenCalledWith("Leafmark service worker registration failed", failure);
  warn.mockRestore();
});
