import { describe, expect, test } from "vitest";
import {
  deviceKind,
  installPromptDismissedKey,
  installPromptDismissedRecently,
  installPromptQuietMs,
  rememberInstallPromptDismissed,
} from "./installPromptRules";

const day = 86_400_000;
const now = Date.UTC(2024, 5, 10, 12);

/** A local-storage stand-in holding at most the one key. */
function storageWith(value?: string): Storage {
  const items = new Map<string, string>(value === undefined ? [] : [[installPromptDismissedKey, value]]);
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => void items.delete(key),
    setItem: (key, text) => void items.set(key, text),
  };
}

describe("installPromptDismissedRecently", () => {
  test.each([
    ["29 days ago", String(now - 29 * day), true],
    ["a moment under 30 days ago", String(now - installPromptQuietMs + 1), true],
    ["exactly 30 days ago", String(now - 30 * day), false],
    ["31 days ago", String(now - 31 * day), false],
    ["missing", undefined, false],
    ["empty", "", false],
    ["not a number", "yesterday", false],
    ["not finite", "Infinity", false],
  ])("a dismissal %s counts as recent: %s", (_case, stored, recent) => {
    expect(installPromptDismissedRecently(now, storageWith(stored))).toBe(recent);
  });

  test("a remembered dismissal is recent from then on", () => {
    const storage = storageWith();
    rememberInstallPromptDismissed(now, storage);
    expect(storage.getItem(installPromptDismissedKey)).toBe(String(now));
    expect(installPromptDismissedRecently(now + 29 * day, storage)).toBe(true);
  });
});

describe("device kind", () => {
  test.each([
    ["iPhone", { userAgent: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15" }, "ios"],
    ["iPod", { userAgent: "Mozilla/5.0 (iPod touch; CPU iPhone OS 12_5 like Mac OS X)" }, "ios"],
    ["an iPad that says so", { userAgent: "Mozilla/5.0 (iPad; CPU OS 16_0 like Mac OS X)" }, "ios"],
    [
      "an iPad reporting MacIntel with touch points",
      { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", platform: "MacIntel", maxTouchPoints: 5 },
      "ios",
    ],
    ["a Mac with one touch point", { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", platform: "MacIntel", maxTouchPoints: 1 }, "other"],
    ["a Mac", { userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7)", platform: "MacIntel", maxTouchPoints: 0 }, "other"],
    ["an Android phone", { userAgent: "Mozilla/5.0 (Linux; Android 14; Pixel 8) Chrome/126.0 Mobile" }, "android"],
    ["an upper-case Android", { userAgent: "Mozilla/5.0 (Linux; ANDROID 9)" }, "android"],
    ["a Windows desktop", { userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/126.0", platform: "Win32", maxTouchPoints: 10 }, "other"],
  ])("%s is %s", (_case, device, kind) => {
    expect(deviceKind(device)).toBe(kind);
  });
});
