// A flow's many writes sent in batches, in order, each batch one bulk write of the repository, with
// the count written so far reported as it grows. A run of the reader's own shelf deletions goes in as
// one deletion of those shelves, which takes their ids out of the books in one pass.
import type { LibraryRepository, LibraryWrite } from "./libraryRepository";

/** Small enough that progress moves and one batch holds a browser transaction briefly; large enough to keep the host busy. */
export const WRITES_PER_BATCH = 500;

export type WriteProgress = (written: number, total: number) => void;

const isOwnShelfDeletion = (write: LibraryWrite) => write.op === "deleteShelf" && write.tombstone;

/**
 * The writes in list order, in batches of the store's own size (a few hundred unless it prefers
 * another); a failure stops before the next batch and rejects, keeping the batches before it. The
 * count is reported after each batch, and within one every `WRITES_PER_BATCH` writes the store says
 * have stored.
 */
export async function applyWritesInBatches(
  repository: LibraryRepository,
  writes: readonly LibraryWrite[],
  onProgress?: WriteProgress,
  batchSize = repository.writesPerBulk ?? WRITES_PER_BATCH,
): Promise<void> {
  let written = 0;
  let shown = 0;
  const show = (count: number) => {
    shown = count;
    onProgress?.(count, writes.length);
  };
  show(0);
  for (let start = 0; start < writes.length; ) {
    let end = start + 1;
    if (isOwnShelfDeletion(writes[start])) {
      while (end < writes.length && isOwnShelfDeletion(writes[end])) end += 1;
      await repository.deleteShelves(writes.slice(start, end).flatMap((write) => (write.op === "deleteShelf" ? [write.id] : [])));
    } else {
      while (end < writes.length && end - start < batchSize && !isOwnShelfDeletion(writes[end])) end += 1;
      const before = written;
      await repository.applyWrites(writes.slice(start, end), (stored) => {
        if (before + stored - shown >= WRITES_PER_BATCH) show(before + stored);
      });
    }
    written += end - start;
    start = end;
    if (written !== shown) show(written);
  }
}
