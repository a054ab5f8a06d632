// Bundled into a blank page by bench/browserFlows.ts: the many-record flows on the page's own browser
// store (real IndexedDB in chromium), and the floor, the same records put as plain IndexedDB writes in
// one transaction of a database of their own in the same page (nothing here is part of the program).
import { createIndexedDbRepository } from "../web/data/store/indexedDbRepository";
import { timeFlows } from "../web/bench/flowFigures";
import { plainIndexedDbWrites } from "../web/bench/plainIndexedDbWrites";

(window as unknown as Record<string, unknown>).__leafmarkFlows = async (size: number) => {
  const repository = createIndexedDbRepository();
  const { imported, restored, ...times } = await timeFlows(repository, size);
  repository.close();
  return {
    ...times,
    importedBooks: imported.length,
    restoredBooks: restored.length,
    importFloor: await plainIndexedDbWrites(indexedDB, "floor-import", imported),
    restoreFloor: await plainIndexedDbWrites(indexedDB, "floor-restore", restored),
  };
};
