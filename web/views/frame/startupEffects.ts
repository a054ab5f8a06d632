// The root view's effects at start and later, declared here in the order they must run at mount:
// update watch, account fetch, last sync time, sync trigger, preference write-back, daily backup,
// the Tools lists and the paging reset. The library load runs before all of them: it is the effect
// of `useLibrary`, which the root calls first, and nothing between the two declares an effect.
import { useEffect } from "react";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { useLastSyncTime, type SyncController } from "../../data/server/syncController";
import type { UserAccount } from "../account/accountStatus";
import { libraryLayoutKey, visibleColumnsKey, writePreference } from "../../data/store/viewPreferences";
import type { LibraryViewState } from "../library/libraryViewState";
import { updateRequiredEventName, type RootServices } from "./rootServices";
import type { ViewId } from "./viewIds";
import { useLatest } from "../../public/ui/hooks";

const versionProbeIntervalMs = 300_000;

export interface StartupInputs {
  services: RootServices;
  /** Given the version the server requires ("newer" when it names none). */
  onUpdateRequired(version: string): void;
  /** Starts the account fetch; returns what drops its result when the root goes. */
  fetchAccount(services: RootServices): () => void;
  syncController: SyncController;
  repository?: LibraryRepository;
  account?: UserAccount;
  /** Starts a sync pass when the account is verified; never awaited. */
  startSync(): void;
  loading: boolean;
  bookCount: number;
  runDailyBackup(): Promise<unknown>;
  reloadBackupLists(): Promise<unknown>;
  currentView: ViewId;
  libraryView: LibraryViewState;
}

export function useStartupEffects(inputs: StartupInputs): void {
  // The callbacks are read at the moment each effect runs; the effects are keyed on the values only.
  const latest = useLatest(inputs);
  const { services, syncController, repository, account, loading, bookCount, currentView, libraryView } = inputs;
  const accountId = account?.id;
  const accountVerified = account?.emailVerified === true;

  // Update watch: the event opens the blocking dialog; the probe runs at start, on focus and every 300 s.
  useEffect(() => {
    const onUpdateRequired = (event: Event) => {
      const detail = (event as CustomEvent<{ serverVersion?: string } | undefined>).detail;
      latest.current.onUpdateRequired(detail?.serverVersion || "newer");
    };
    const probe = () => void services.checkServerVersion().catch(() => undefined);
    window.addEventListener(updateRequiredEventName, onUpdateRequired);
    window.addEventListener("focus", probe);
    probe();
    const timer = window.setInterval(probe, versionProbeIntervalMs);
    return () => {
      window.removeEventListener(updateRequiredEventName, onUpdateRequired);
      window.removeEventListener("focus", probe);
      window.clearInterval(timer);
    };
  }, [latest, services]);

  useEffect(() => latest.current.fetchAccount(services), [latest, services]);

  useLastSyncTime(syncController, repository, accountId);

  useEffect(() => {
    if (repository && accountId && accountVerified) latest.current.startSync();
  }, [latest, repository, accountId, accountVerified]);

  const { layout, visibleColumns } = libraryView;
  useEffect(() => writePreference(libraryLayoutKey, layout), [layout]);
  useEffect(() => writePreference(visibleColumnsKey, JSON.stringify(visibleColumns)), [visibleColumns]);

  // Daily backup once the library has loaded, and whenever the number of books changes.
  useEffect(() => {
    if (repository && !loading) void latest.current.runDailyBackup();
  }, [latest, repository, loading, bookCount]);

  useEffect(() => {
    if (currentView === "tools" && repository) latest.current.reloadBackupLists().catch(() => undefined);
  }, [latest, currentView, repository]);

  const { deferredSearchText, statusFilter, shelfFilter, advancedFilter, sort, resetPageLimit } = libraryView;
  useEffect(() => {
    resetPageLimit();
  }, [resetPageLimit, deferredSearchText, statusFilter, shelfFilter, advancedFilter, sort, layout]);
}
