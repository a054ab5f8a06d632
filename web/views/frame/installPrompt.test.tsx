// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { InstallPrompt, type BeforeInstallPromptEvent } from "./installPrompt";
import { installPromptDismissedKey } from "../../public/installPromptRules";
import type { UserAccount } from "../../data/server/apiEndpoints";

const androidAgent = "Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/126.0 Mobile";
const iphoneAgent = "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15";
const desktopAgent = "Mozilla/5.0 (X11; Linux x86_64) Chrome/126.0";
const now = Date.UTC(2024, 5, 10, 12);
const reader: UserAccount = { id: "user-1", email: "reader@example.test", displayName: "Reader", emailVerified: true };

beforeEach(() => {
  vi.useFakeTimers({ now });
  localStorage.clear();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (window as { matchMedia?: unknown }).matchMedia;
});

function onDevice(userAgent: string) {
  vi.spyOn(navigator, "userAgent", "get").mockReturnValue(userAgent);
}

const wait = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const dialog = () => screen.queryByRole("dialog");
const stored = () => localStorage.getItem(installPromptDismissedKey);

function browserInstallEvent(outcome: "accepted" | "dismissed") {
  const event = new Event("beforeinstallprompt", { cancelable: true }) as BeforeInstallPromptEvent;
  const prompt = vi.fn(async () => {});
  Object.assign(event, { prompt, userChoice: Promise.resolve({ outcome }) });
  return { event, prompt };
}

describe("install suggestion", () => {
  test("opens 1,400 ms after mounting on Android, with the browser-menu note", async () => {
    onDevice(androidAgent);
    render(<InstallPrompt storageKind="indexeddb" />);
    await wait(1399);
    expect(dialog()).toBeNull();
    await wait(1);
    expect(screen.getByRole("heading", { name: "Add Leafmark to your Home Screen" })).toBeTruthy();
    expect(screen.getByText("Use your browser menu.")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Install Leafmark" })).toBeNull();
  });

  test("a browser install event opens it at once; a declined prompt keeps it open with the note and stores nothing", async () => {
    onDevice(androidAgent);
    render(<InstallPrompt />);
    const { event, prompt } = browserInstallEvent("dismissed");
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(true);
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Install Leafmark" })));
    expect(prompt).toHaveBeenCalledOnce();
    expect(dialog()).not.toBeNull();
    expect(screen.getByText("Use your browser menu.")).toBeTruthy();
    expect(stored()).toBeNull();
  });

  test("an event after the delay turns the note into the install button; accepting stores the time and closes", async () => {
    onDevice(androidAgent);
    render(<InstallPrompt />);
    await wait(2000);
    const { event } = browserInstallEvent("accepted");
    act(() => void window.dispatchEvent(event));
    expect(screen.queryByText("Use your browser menu.")).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Install Leafmark" })));
    expect(dialog()).toBeNull();
    expect(stored()).toBe(String(now + 2000));
  });

  test.each([
    ["Maybe later", () => fireEvent.click(screen.getByRole("button", { name: "Maybe later" }))],
    ["the close button", () => fireEvent.click(screen.getByRole("button", { name: "Dismiss install suggestion" }))],
    ["the backdrop", () => fireEvent.mouseDown(document.querySelector(".install-app-backdrop")!)],
    ["the app being installed", () => window.dispatchEvent(new Event("appinstalled"))],
  ])("%s closes it and stores the time", async (_case, close) => {
    onDevice(androidAgent);
    render(<InstallPrompt />);
    await wait(1400);
    fireEvent.mouseDown(screen.getByRole("dialog"));
    expect(dialog()).not.toBeNull();
    act(close);
    expect(dialog()).toBeNull();
    expect(stored()).toBe(String(now + 1400));
  });

  test.each([
    [
      "signed in",
      reader,
      "indexeddb",
      "After installation, sign in to Leafmark in the new Home Screen app so your synchronized library can be restored there.",
    ],
    [
      "signed out with a browser library",
      undefined,
      "indexeddb",
      "Local-only library: iPhone keeps the Home Screen app's local storage separate from the browser you installed it from. Export or back up your library before installing, then import it into the Home Screen app, or create an account and sync first.",
    ],
    ["signed out with SQLite", undefined, "sqlite", null],
  ] as const)("on iPhone, %s, shows the steps and its warning", async (_case, account, storageKind, warning) => {
    onDevice(iphoneAgent);
    render(<InstallPrompt account={account} storageKind={storageKind} />);
    await wait(1400);
    expect(screen.getByRole("group", { name: "iPhone installation steps" }).textContent).toBe(" More→ Share→ Add to Home Screen");
    expect(document.querySelector(".install-hint")?.textContent).toBe("Leave Open as Web App enabled, then tap Add.");
    expect(document.querySelector(".install-warning")?.textContent ?? null).toBe(warning);
  });

  test.each([
    ["on a desktop", desktopAgent, () => {}],
    ["when dismissed 29 days ago", androidAgent, () => localStorage.setItem(installPromptDismissedKey, String(now - 29 * 86_400_000))],
    [
      "in standalone mode",
      androidAgent,
      () => (window.matchMedia = ((query: string) => ({ matches: query === "(display-mode: standalone)" })) as typeof window.matchMedia),
    ],
  ])("stays silent %s, and leaves the browser's event alone", async (_case, agent, arrange) => {
    onDevice(agent);
    arrange();
    render(<InstallPrompt />);
    await wait(5000);
    const { event } = browserInstallEvent("accepted");
    act(() => void window.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(false);
    expect(dialog()).toBeNull();
  });

  test("unmounting removes the timer and both listeners", async () => {
    onDevice(androidAgent);
    const { unmount } = render(<InstallPrompt />);
    unmount();
    await wait(1400);
    const { event } = browserInstallEvent("accepted");
    window.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});
