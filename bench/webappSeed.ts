// Bundled into a blank page beside the built web app by bench/webapp.ts: writes a generated library into the
// page's own browser store, as a reader's earlier visits would have, before the timed start (nothing here is
// part of the program).
import { createIndexedDbRepository } from "../web/data/store/indexedDbRepository";
import { realisticBooks, realisticGoals, realisticShelves } from "../web/bench/realisticLibrary";
import { welcomeDismissedKey } from "../web/views/account/accountWelcome";

(window as unknown as Record<string, unknown>).__leafmarkSeed = async (count: number): Promise<number> => {
  const store = createIndexedDbRepository();
  await store.bulkPutShelves(realisticShelves());
  for (const goal of realisticGoals()) await store.putGoal(goal);
  await store.bulkPutBooks(realisticBooks(count));
  const stored = (await store.listBooks()).length;
  store.close();
  // A returning reader has answered the account welcome already.
  localStorage.setItem(welcomeDismissedKey, "1");
  return stored;
};
