// The time a flow spends inside each of the repository's main calls, for the benchmarks' breakdowns.
import type { LibraryRepository } from "../data/store/libraryRepository";

const storeCalls = [
  "listBooks",
  "listBooksInPages",
  "listShelves",
  "listGoals",
  "getMeta",
  "setMeta",
  "setMetaEntries",
  "applyWrites",
  "deleteShelves",
] as const;

/**
 * Wraps the repository's main calls to add up the time spent inside each, also on the repository a flow
 * whose writes are followed is given.
 */
export function timeStoreCalls(repository: LibraryRepository) {
  let spent: Record<string, number> = {};
  const wrap = (target: LibraryRepository) => {
    const store = target as unknown as Record<string, (...args: unknown[]) => Promise<unknown>>;
    for (const name of storeCalls) {
      const call = store[name];
      // Called on whatever the call was made on: a view of the repository inherits the wrapper.
      store[name] = async function (this: unknown, ...args) {
        const start = performance.now();
        try {
          return await call.apply(this, args);
        } finally {
          spent[name] = Math.round((spent[name] ?? 0) + performance.now() - start);
        }
      };
    }
    const following = target.followingOwnWrites?.bind(target);
    if (following) target.followingOwnWrites = (work) => following((held) => (wrap(held), work(held)));
  };
  wrap(repository);
  return {
    reset: () => void (spent = {}),
    taken: () => spent,
  };
}
