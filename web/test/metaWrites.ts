// Watches a repository's key-value writes as the store takes them, one group per call, for the tests of
// what the bookkeeping lists write.
import type { LibraryRepository, MetaEntriesOptions } from "../data/store/libraryRepository";

/** `failOn` names a key whose entry cannot be made: the write of several fails there, as a failing page would. */
export function watchMetaWrites(repository: LibraryRepository, failOn?: string) {
  const calls: [string, string][][] = [];
  /** The options of each call, in the order of `calls`. */
  const options: (MetaEntriesOptions | undefined)[] = [];
  const setMeta = repository.setMeta.bind(repository);
  const setMetaEntries = repository.setMetaEntries.bind(repository);
  repository.setMeta = async (key, value) => {
    calls.push([[key, value]]);
    options.push(undefined);
    await setMeta(key, value);
  };
  repository.setMetaEntries = async (entries, given) => {
    const call: [string, string][] = [];
    calls.push(call);
    options.push(given);
    await setMetaEntries(
      (function* () {
        for (const [key, value] of entries) {
          if (key === failOn) throw new Error(`cannot write ${key}`);
          call.push([key, value]);
          yield [key, value] as const;
        }
      })(),
      given,
    );
  };
  return { calls, options, writes: () => calls.flat() };
}
