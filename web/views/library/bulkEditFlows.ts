// The root view's bulk handlers: writing the edited selection and deleting the selection after a
// safety backup, as plain functions over what they write to.
import { bookDeletes, type LibraryRepository } from "../../data/store/libraryRepository";
import type { Book } from "../../data/records/records";
import { runDestructiveFlow } from "../../data/store/destructiveFlow";

export const bulkDeleteFlowName = "bulk delete";

export interface BulkSaveDependencies {
  /** The library state's bulk write, which takes the books into its list only once all are written. */
  bulkPutBooks(books: Book[]): Promise<void>;
  /** Reloads the library state from the repository. */
  refresh(): Promise<void>;
  setSelectedIds(ids: ReadonlySet<string>): void;
  /** Starts a sync pass when the signed-in account is verified; never awaited, its failure ignored. */
  startSync?(): void;
}

/**
 * After a write that failed part-way the shown list is reloaded, so it holds what the store holds
 * (a book shown after the store deleted it would be re-created by its next edit). The write's own
 * failure is what the reader is told.
 */
async function reloadAfterFailure(refresh: () => Promise<void>, failure: unknown): Promise<never> {
  try {
    await refresh();
  } catch (reloadFailure) {
    console.error("Could not reload the library after a failed bulk change.", reloadFailure);
  }
  throw failure;
}

/** Writes the edited books, then makes the selection exactly their ids. */
export async function handleBulkSave(books: readonly Book[], deps: BulkSaveDependencies): Promise<void> {
  try {
    await deps.bulkPutBooks([...books]);
  } catch (failure) {
    await reloadAfterFailure(deps.refresh, failure);
  }
  deps.setSelectedIds(new Set(books.map((book) => book.id)));
  deps.startSync?.();
}

export interface BulkDeleteDependencies {
  repository: LibraryRepository | undefined;
  /** Awaited first; it rejects when the backup fails, which stops the delete before anything changes. */
  takeSafetyBackup(reason: "before-bulk-delete"): Promise<unknown>;
  /** Reloads the library state from the repository. */
  refresh(): Promise<void>;
  /** Selection mode off, selection emptied, bulk edit closed. */
  endSelection(): void;
  startSync?(): void;
}

/**
 * Backs the library up, deletes the books in order with tombstones, reloads the library and ends
 * the selection. A failure stops the steps after it; once deleting has begun, a failure reloads the
 * shown list and keeps the selection.
 */
export async function handleBulkDelete(books: readonly Book[], deps: BulkDeleteDependencies): Promise<void> {
  const repository = deps.repository;
  if (!repository) throw new Error("The library is still loading. Please try again in a moment.");
  await runDestructiveFlow(bulkDeleteFlowName, async () => {
    await deps.takeSafetyBackup("before-bulk-delete");
    try {
      await repository.applyWrites(bookDeletes(books.map((book) => book.id)));
    } catch (failure) {
      await reloadAfterFailure(deps.refresh, failure);
    }
    await deps.refresh();
  });
  deps.endSelection();
  deps.startSync?.();
}
