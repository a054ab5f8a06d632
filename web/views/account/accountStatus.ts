// The two lines of the sidebar's account status button.
import type { StorageKind } from "../../data/store/libraryRepository";
import { formatRelativeTime } from "../frame/relativeTime";

import type { UserAccount } from "../../data/server/apiEndpoints";
export type { UserAccount };

export interface AccountStatusInput {
  account?: UserAccount;
  storageKind?: StorageKind;
  syncing: boolean;
  lastSync?: string;
  now?: number;
}

export function accountStatusLines({ account, storageKind, syncing, lastSync, now }: AccountStatusInput): [string, string] {
  if (!account) return ["Local library", storageKind === "sqlite" ? "SQLite on this computer" : "Stored in this browser"];
  if (!account.emailVerified) return [account.displayName, "Verify email to enable sync"];
  if (syncing) return [account.displayName, "Synchronizing…"];
  if (lastSync) return [account.displayName, `Synced ${formatRelativeTime(lastSync, now)}`];
  return [account.displayName, "Cloud sync enabled"];
}
