// The backup flows' dependencies for tests that look only at the store: grid layout, no import
// history, every question answered yes, nothing reloaded or shown; a test overrides what it watches.
import type { LibraryRepository } from "../data/store/libraryRepository";
import type { BackupFlowDependencies } from "../transfer/backup/recoveryBackupFlows";

export function quietBackupFlow(repository: LibraryRepository, changes: Partial<BackupFlowDependencies> = {}): BackupFlowDependencies {
  return {
    repository,
    preferences: { current: () => ({ layout: "grid", visibleColumns: ["title"] }), setLayout: () => {}, setVisibleColumns: () => {} },
    refreshLibrary: async () => {},
    listImportHistory: async () => [],
    setBackupLists: () => {},
    confirm: () => true,
    alert: () => {},
    ...changes,
  };
}
