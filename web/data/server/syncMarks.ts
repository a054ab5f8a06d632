// What a sync pass keeps per account (its cursor, the time of its last success) and how a stopped pass
// ends: apart from the pass itself, so its driver reads them before the pass's code is loaded.

export const syncCursorKey = (accountId: string) => `cloudSyncCursor:${accountId}`;
export const lastSyncKey = (accountId: string) => `lastSuccessfulSync:${accountId}`;

/** A pass that ended early because it was stopped or its account or store changed; it wrote nothing more. */
export class SyncStoppedError extends Error {
  constructor() {
    super("The sync pass was stopped.");
    this.name = "SyncStoppedError";
  }
}
