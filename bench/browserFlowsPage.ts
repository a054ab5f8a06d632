// Bundled into a blank page by bench/browserFlows.ts: the many-record flows on the page's own browser
// store (real IndexedDB in chromium), and two floors in the same page (nothing here is part of the
// program): the same records put as plain IndexedDB writes in one transaction of a database of their
// own, and into the store's own books store (emptied, with its schema's indexes) in one transaction.
// Import apply and undo are also timed stage by stage, as the flows report their stages, and the
// restore's writes apart from its safety backup and reload; each flow also by the store calls it made.
import { BROWSER_DATABASE_NAME, createIndexedDbRepository } from "../web/data/store/indexedDbRepository";
import { currentFlowStage, subscribeFlowStage } from "../web/data/store/flowProgress";
import { timeFlows } from "../web/bench/flowFigures";
import { plainIndexedDbWrites, plainWritesIntoStore } from "../web/bench/plainIndexedDbWrites";

/** Milliseconds per stage of each flow: from the stage's report to the next one (the writing counts as one stage). */
function stageTimes(): Record<string, Record<string, number>> {
  const times: Record<string, Record<string, number>> = {};
  let open: { flow: string; stage: string; since: number } | undefined;
  subscribeFlowStage(() => {
    const stage = currentFlowStage();
    if (open && stage?.flow === open.flow && stage.stage === open.stage) return;
    const now = performance.now();
    if (open) (times[open.flow] ??= {})[open.stage] = now - open.since;
    open = stage && { flow: stage.flow, stage: stage.stage, since: now };
  });
  return times;
}

(window as unknown as Record<string, unknown>).__leafmarkFlows = async (size: number) => {
  const stages = stageTimes();
  const repository = createIndexedDbRepository();
  const { imported, restored, ...times } = await timeFlows(repository, size);
  repository.close();
  return {
    apply: times.apply,
    undo: times.undo,
    restore: times.restore,
    stages,
    inside: times.inside,
    restoreWrites: (times.inside.restore.applyWrites ?? 0) + (times.inside.restore.deleteShelves ?? 0),
    importedBooks: imported.length,
    restoredBooks: restored.length,
    importFloor: await plainIndexedDbWrites(indexedDB, "floor-import", imported),
    restoreFloor: await plainIndexedDbWrites(indexedDB, "floor-restore", restored),
    importIndexed: await plainWritesIntoStore(indexedDB, BROWSER_DATABASE_NAME, "books", imported),
    restoreIndexed: await plainWritesIntoStore(indexedDB, BROWSER_DATABASE_NAME, "books", restored),
  };
};
