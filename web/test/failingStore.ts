// A browser store whose second book deletion fails part-way through a bulk write, keeping the writes
// before it as the desktop store does, for the flows that must show a failure part-way.
import type { IndexedDbRepository } from "../data/store/indexedDbRepository";
import type { LibraryWrite } from "../data/store/libraryRepository";

export function failingOnSecondDelete(repository: IndexedDbRepository): IndexedDbRepository {
  let deletes = 0;
  const deleteBook = async (id: string, tombstone?: boolean) => {
    deletes += 1;
    if (deletes === 2) throw new Error("The store went away.");
    await repository.deleteBook(id, tombstone);
  };
  return Object.assign(Object.create(repository) as IndexedDbRepository, {
    deleteBook,
    applyWrites: async (writes: readonly LibraryWrite[]) => {
      for (const write of writes) {
        if (write.op === "deleteBook") await deleteBook(write.id, write.tombstone);
        else await repository.applyWrites([write]);
      }
    },
  });
}
