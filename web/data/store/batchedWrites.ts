// A flow's many writes sent in batches, in order, each batch one bulk write of the repository, with
// the count written so far reported after each.
import type { LibraryRepository, LibraryWrite } from "./libraryRepository";

/** Small enough that progress moves and one batch holds a browser transaction briefly; large enough to keep the host busy. */
export const WRITES_PER_BATCH = 500;

export type WriteProgress = (written: number, total: number) => void;

/** The writes in list order; a failure stops before the next batch and rejects, keeping the batches before it. */
export async function applyWritesInBatches(
  repository: LibraryRepository,
  writes: readonly LibraryWrite[],
  onProgress?: WriteProgress,
  batchSize = WRITES_PER_BATCH,
): Promise<void> {
  onProgress?.(0, writes.length);
  for (let start = 0; start < writes.length; start += batchSize) {
    const batch = writes.slice(start, start + batchSize);
    await repository.applyWrites(batch);
    onProgress?.(start + batch.length, writes.length);
  }
}
