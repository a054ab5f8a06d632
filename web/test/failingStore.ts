// A browser store whose second book deletion fails, for the flows that must show a failure part-way.
import type { IndexedDbRepository } from "../data/store/indexedDbRepository";

export function failingOnSecondDelete(repository: IndexedDbRepository): IndexedDbRepository {
  let deletes = 0;
  return Object.assign(Object.create(repository) as IndexedDbRepository, {
    deleteBook: async (id: string, tombstone?: boolean) => {
      deletes += 1;
      if (deletes === 2) throw new Error("The store went away.");
      await repository.deleteBook(id, tombstone);
    },
  });
}
