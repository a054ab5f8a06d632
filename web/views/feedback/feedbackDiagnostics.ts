// The fixed, non-sensitive details a feedback message carries, their labels, and the platform they name.
import type { UserAccount } from "../../data/server/apiEndpoints";
import { isDesktopShell } from "../../data/desktop/desktopShell";
import type { StorageKind } from "../../data/store/libraryRepository";
import { APP_VERSION } from "../../data/records/version";

export interface FeedbackDiagnostics {
  version: string;
  platform: string;
  storage: string;
  signedIn: boolean;
  emailVerified: boolean;
  bookCount: number;
  shelfCount: number;
  /** How many views or dialogs failed to draw since the page opened; only when some did. */
  viewFailures?: number;
}

export interface DiagnosticsInputs {
  account?: UserAccount | null;
  storageKind?: StorageKind;
  bookCount: number;
  shelfCount: number;
  viewFailures?: number;
}

const diagnosticsLabels: Record<keyof FeedbackDiagnostics, string> = {
  version: "Leafmark version",
  platform: "Platform",
  storage: "Local storage",
  signedIn: "Signed in",
  emailVerified: "Email verified",
  bookCount: "Book count",
  shelfCount: "Shelf count",
  viewFailures: "Views that failed to draw",
};

/** The label of a diagnostics key; a key without one is its own label. */
export function diagnosticsLabel(key: string): string {
  return Object.hasOwn(diagnosticsLabels, key) ? diagnosticsLabels[key as keyof FeedbackDiagnostics] : key;
}

export function platformLabel(desktopShell: boolean = isDesktopShell(), userAgent: string = globalThis.navigator?.userAgent ?? ""): string {
  if (!desktopShell) return "Web";
  if (/windows/i.test(userAgent)) return "Windows desktop";
  if (/macintosh|mac os x/i.test(userAgent)) return "macOS desktop";
  return "Desktop";
}

function storageLabel(kind: StorageKind | undefined): string {
  if (kind === "sqlite") return "SQLite";
  if (kind === "indexeddb") return "IndexedDB";
  return "Opening…";
}

/** The diagnostics in the order they are listed and sent. */
export function feedbackDiagnostics(
  { account, storageKind, bookCount, shelfCount, viewFailures = 0 }: DiagnosticsInputs,
  platform = platformLabel(),
): FeedbackDiagnostics {
  const diagnostics: FeedbackDiagnostics = {
    version: APP_VERSION,
    platform,
    storage: storageLabel(storageKind),
    signedIn: !!account,
    emailVerified: account?.emailVerified === true,
    bookCount,
    shelfCount,
  };
  if (viewFailures > 0) diagnostics.viewFailures = viewFailures;
  return diagnostics;
}

export function diagnosticsValueText(value: unknown): string {
  if (typeof value === "boolean") return value ? "Yes" : "No";
  return String(value);
}
