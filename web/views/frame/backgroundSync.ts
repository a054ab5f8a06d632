// The one start of a sync pass that the root hands to the write flows and the sign-in: none without a
// verified account, never awaited, and its failure kept from the caller, so the flows need no guards.

export interface BackgroundSyncTarget {
  repository: unknown;
  account: { emailVerified?: boolean } | null | undefined;
}

export function startSyncInBackground(target: BackgroundSyncTarget, runSync: () => Promise<unknown>): void {
  if (!target.repository || !target.account?.emailVerified) return;
  // The sync state keeps the failure for the account view; the write that started the pass has succeeded.
  runSync().catch(() => undefined);
}
