// Notes every key a repository's key-value reads ask for, so a test can tell whether listing a
// bookkeeping list touched the content of its entries.
import type { LibraryRepository } from "../data/store/libraryRepository";

export function countingReads(repository: LibraryRepository): string[] {
  const reads: string[] = [];
  const getMeta = repository.getMeta.bind(repository);
  repository.getMeta = (key) => (reads.push(key), getMeta(key));
  return reads;
}
