// When the phone install suggestion may show: the kind of device, and the quiet period after it was
// dismissed or the app was installed.
import { browserStorage, readStored, writeStored } from "../data/store/browserStorage";

export const installPromptDismissedKey = "leafmark.installPromptDismissedAt.v1";
/** 30 days. */
export const installPromptQuietMs = 2_592_000_000;
export const installPromptDelayMs = 1400;

export type DeviceKind = "ios" | "android" | "other";

/** The navigator fields the device kind is read from. */
export interface DeviceNavigator {
  userAgent: string;
  platform?: string;
  maxTouchPoints?: number;
}

const currentNavigator = (): DeviceNavigator | undefined => (typeof navigator === "undefined" ? undefined : navigator);

/** iPhone, iPad and iPod, including an iPad that reports a Mac ("MacIntel") with a touch screen. */
export function isIosDevice(device: DeviceNavigator | undefined = currentNavigator()): boolean {
  if (!device) return false;
  if (/iphone|ipad|ipod/i.test(device.userAgent)) return true;
  return device.platform === "MacIntel" && (device.maxTouchPoints ?? 0) > 1;
}

export function isAndroidDevice(device: DeviceNavigator | undefined = currentNavigator()): boolean {
  return !!device && /android/i.test(device.userAgent);
}

export function deviceKind(device: DeviceNavigator | undefined = currentNavigator()): DeviceKind {
  if (isIosDevice(device)) return "ios";
  if (isAndroidDevice(device)) return "android";
  return "other";
}

/** A stored dismissal younger than the quiet period; a missing or unreadable one never counts. */
export function installPromptDismissedRecently(now: number = Date.now(), storage: Storage | undefined = browserStorage()): boolean {
  const stored = readStored(installPromptDismissedKey, storage);
  if (stored === undefined || stored.trim() === "") return false;
  const dismissedAt = Number(stored);
  return Number.isFinite(dismissedAt) && now - dismissedAt < installPromptQuietMs;
}

/** Remembers the dismissal; a full or denied store only means the suggestion may come back later. */
export function rememberInstallPromptDismissed(now: number = Date.now(), storage: Storage | undefined = browserStorage()): void {
  writeStored(installPromptDismissedKey, String(now), storage);
}
