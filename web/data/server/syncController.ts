// The page's sync driver: one pass at a time with at most one queued rerun, and the state the
// views draw (syncing, the last sync time, the last sync error).
import { useEffect, useState, useSyncExternalStore } from "react";
import type { UserAccount } from "./apiEndpoints";
import type { LibraryRepository } from "../store/libraryRepository";
import { failureText } from "../records/failureText";
import { nowIso, systemClock, type Clock } from "../records/clock";
import { lastSyncKey, syncLibrary } from "./syncPass";

export const syncFailedMessage = "Synchronization failed.";

export interface SyncState {
  syncing: boolean;
  lastSync?: string;
  syncError?: string;
}

/** What a pass needs, read at the start of every pass so a rerun sees the current account and store. */
export interface SyncTarget {
  repository?: LibraryRepository;
  account?: UserAccount;
  refresh(): Promise<void>;
}

const canSync = (target: SyncTarget): target is SyncTarget & { repository: LibraryRepository; account: UserAccount } =>
  target.repository !== undefined && target.account !== undefined && target.account.emailVerified === true;

export class SyncController {
  private state: SyncState = { syncing: false };
  private readonly listeners = new Set<() => void>();
  // Not drawn: whether a pass runs and whether another was asked for meanwhile.
  private running = false;
  private rerun = false;

  constructor(
    private readonly target: () => SyncTarget,
    private readonly clock: Clock = systemClock,
  ) {}

  subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  getSnapshot = () => this.state;

  private update(change: Partial<SyncState>): void {
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  setLastSync = (lastSync: string | undefined) => this.update({ lastSync });

  /** Sign-out and the account deletions forget the signed-out account's sync state. */
  clearAccountState = () => this.update({ lastSync: undefined, syncError: undefined });

  /** Runs passes until no rerun is left; a call while a pass runs only queues a rerun and returns. */
  runSync = async (): Promise<void> => {
    if (!canSync(this.target())) return;
    if (this.running) {
      this.rerun = true;
      return;
    }
    this.running = true;
    this.update({ syncing: true, syncError: undefined });
    try {
      do {
        this.rerun = false;
        const target = this.target();
        if (!canSync(target)) break;
        const { repository, account } = target;
        const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
        await syncLibrary(repository, { books, shelves, goals }, account.id);
        const finishedAt = nowIso(this.clock);
        await repository.setMeta(lastSyncKey(account.id), finishedAt);
        // A sign-out during the pass must not show this account's time for the next one.
        if (this.target().account?.id === account.id) this.update({ lastSync: finishedAt });
        await target.refresh();
      } while (this.rerun);
    } catch (error) {
      this.rerun = false;
      this.update({ syncError: failureText(error, syncFailedMessage) });
      throw error;
    } finally {
      this.running = false;
      this.update({ syncing: false });
    }
  };
}

/** The controller of the calling view (the root), reading its target through the latest render's values. */
export function useSyncState(target: SyncTarget): { controller: SyncController; state: SyncState } {
  const [latest] = useState(() => ({ current: target }));
  latest.current = target;
  const [controller] = useState(() => new SyncController(() => latest.current));
  const state = useSyncExternalStore(controller.subscribe, controller.getSnapshot);
  return { controller, state };
}

/** The last sync time of the signed-in account, read whenever the store or the account changes. */
export function useLastSyncTime(controller: SyncController, repository: LibraryRepository | undefined, accountId: string | undefined): void {
  useEffect(() => {
    if (!repository || !accountId) {
      controller.setLastSync(undefined);
      return;
    }
    let current = true;
    repository
      .getMeta(lastSyncKey(accountId))
      .then((value) => current && controller.setLastSync(value || undefined))
      .catch(() => undefined);
    return () => {
      current = false;
    };
  }, [controller, repository, accountId]);
}

/** The controller with its last sync time kept current; the root view places the two parts in its start-up order. */
export function useSyncController(target: SyncTarget): { controller: SyncController; state: SyncState } {
  const sync = useSyncState(target);
  useLastSyncTime(sync.controller, target.repository, target.account?.id);
  return sync;
}
