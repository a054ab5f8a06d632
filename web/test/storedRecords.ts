// Every record list a store holds, with the tombstones, for tests that compare two stores' contents.
import type { LibraryRepository } from "../data/store/libraryRepository";

export async function storedRecords(repository: LibraryRepository) {
  return {
    books: await repository.listBooks(),
    shelves: await repository.listShelves(),
    goals: await repository.listGoals(),
    tombstones: await repository.listTombstones(),
    shelfTombstones: await repository.listShelfTombstones(),
    goalTombstones: await repository.listGoalTombstones(),
  };
}
