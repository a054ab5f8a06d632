// For the tests of a whole read that meets writes: the store read in pages of a set size, and a random
// wait so that a write lands anywhere in the read.
import type { Book } from "../data/records/records";
import type { LibraryRepository } from "../data/store/libraryRepository";
import type { Generator } from "./randomLibrary";

/** The repository with its whole reads in pages of `pageSize` books, whatever size is asked for. */
export const readInPagesOf = (repository: LibraryRepository, pageSize: number): LibraryRepository =>
  Object.create(repository, {
    listBooksInPages: { value: (_size: number, onPage?: (books: readonly Book[]) => void) => repository.listBooksInPages(pageSize, onPage) },
  });

/** Lets the store's own work run for a random while. */
export async function someTurns(g: Generator, most = 4): Promise<void> {
  for (let turns = Math.floor(g.random() * most); turns > 0; turns -= 1) await new Promise((resolve) => setTimeout(resolve, 0));
}
