// The page's sync driver: one pass at a time with at most one queued rerun, and the state the
// views draw (syncing, the last sync time, the last sync error).
import { useEffect, useState, useSyncExternalStore } from "react";
import type { UserAccount } from "./apiEndpoints";
import type { LibraryRepository } from "../store/libraryRepository";
import { failureText } from "../records/failureText";
import { nowIso, systemClock, type Clock } from "../records/clock";
import { destructiveFlowsSettled, isDestructiveFlowRunning, registerBackgroundWriter } from "../store/destructiveFlow";
import { getAuthToken } from "./apiClient";
import { lastSyncKey, SyncStoppedError } from "./syncMarks";

export const syncFailedMessage = "Synchronization failed.";

/** The pass's own code, which the first screen does not need: loaded when the first pass runs, or once the page is idle. */
export const loadSyncPass = () => import("./syncPass");

/** How many pulled changes the last run could not store, with the first few reasons. */
export interface SkippedChanges {
  count: number;
  reasons: string[];
}

export const shownSkipReasons = 3;

export interface SyncState {
  syncing: boolean;
  lastSync?: string;
  syncError?: string;
  /** Kept until a run that skips nothing. */
  skipped?: SkippedChanges;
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
  // Set while a run is under way: asks it to write nothing more, and settles once it has ended.
  private requestStop = () => {};
  private ended: Promise<void> = Promise.resolve();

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
    // A change to what is held already is none: the root clears the time at start, and drawing the
    // whole page again for it held up the library's first screen.
    if (Object.entries(change).every(([key, value]) => this.state[key as keyof SyncState] === value)) return;
    this.state = { ...this.state, ...change };
    for (const listener of this.listeners) listener();
  }

  setLastSync = (lastSync: string | undefined) => this.update({ lastSync });

  /** Sign-out and the account deletions forget the signed-out account's sync state. */
  clearAccountState = () => this.update({ lastSync: undefined, syncError: undefined, skipped: undefined });

  /** Makes the running pass write nothing more; resolves once it has ended (at once when none runs). */
  stop = (): Promise<void> => {
    this.requestStop();
    return this.ended;
  };

  /** Runs the passes a destructive flow stopped and then failed; their failure shows as the sync error. */
  private resume = () => {
    this.runSync().catch(() => undefined);
  };

  /** Runs passes until no rerun is left; a call while a pass runs only queues a rerun and returns. */
  runSync = async (): Promise<void> => {
    if (!canSync(this.target())) return;
    if (this.running) {
      this.rerun = true;
      return;
    }
    this.running = true;
    let markEnded = () => {};
    this.ended = new Promise<void>((resolve) => (markEnded = resolve));
    let stopRequested = false;
    this.requestStop = () => {
      stopRequested = true;
    };
    let unregister = () => {};
    this.update({ syncing: true, syncError: undefined });
    const skipped: string[] = [];
    try {
      // A destructive flow (a restore, an account wipe) runs alone; it stops any pass that runs when it starts.
      while (isDestructiveFlowRunning()) await destructiveFlowsSettled();
      unregister = registerBackgroundWriter(this.stop, this.resume);
      do {
        this.rerun = false;
        const target = this.target();
        if (stopRequested || !canSync(target)) break;
        const { repository, account } = target;
        const token = getAuthToken();
        // The pass writes only for the account, token and store it started with.
        const stillCurrent = () => {
          const now = this.target();
          return !stopRequested && now.repository === repository && now.account?.id === account.id && getAuthToken() === token;
        };
        const { syncLibrary } = await loadSyncPass();
        const [books, shelves, goals] = await Promise.all([repository.listBooks(), repository.listShelves(), repository.listGoals()]);
        const summary = await syncLibrary(repository, { books, shelves, goals }, account.id, { stillCurrent });
        skipped.push(...summary.warnings);
        if (!stillCurrent()) throw new SyncStoppedError();
        const finishedAt = nowIso(this.clock);
        await repository.setMeta(lastSyncKey(account.id), finishedAt);
        this.update({
          lastSync: finishedAt,
          skipped: skipped.length > 0 ? { count: skipped.length, reasons: skipped.slice(0, shownSkipReasons) } : undefined,
        });
        if (!stillCurrent()) throw new SyncStoppedError();
        await target.refresh();
      } while (this.rerun);
    } catch (error) {
      this.rerun = false;
      // A stopped pass ends quietly, also when its request failed: whoever stopped it changes the library next.
      if (error instanceof SyncStoppedError || stopRequested) return;
      this.update({ syncError: failureText(error, syncFailedMessage) });
      throw error;
    } finally {
      unregister();
      this.running = false;
      this.requestStop = () => {};
      markEnded();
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
