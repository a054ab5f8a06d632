// The page's lists stand in for a read of the store only while the store has had no write since the
// read that gave them: with random edits through the state, writes that bypass it (as sync and the
// flows make them) and writes landing during a read, whatever the lists give equals a plain read.
import { expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { editedBook, generatedBook, generatedShelves, generator, type Generator } from "../../test/randomLibrary";
import { makeGoal } from "../../test/fixtures";
import { LibraryStore } from "./libraryState";
import type { LibraryRepository } from "./libraryRepository";
import type { Book } from "../records/records";
import type { LibraryLists } from "../records/libraryLists";

const [sqlite] = bothStores();
// Few stamps, so many books share one and their order rests on the store's own.
const stamps = ["2024-01-01T00:00:00.000Z", "2024-05-05T00:00:00.000Z", "2025-02-02T00:00:00.000Z"];

let added = 0;
const freshBook = (g: Generator) => ({ ...generatedBook(g, `n${(added += 1)}`), updatedAt: g.pick(stamps) });
const shelfIdOf = (g: Generator, library: LibraryLists) => (library.shelves.length > 0 && g.random() < 0.8 ? g.pick(library.shelves).id : "gone");

async function plainRead(repository: LibraryRepository): Promise<LibraryLists> {
  return { books: await repository.listBooksInPages(3), shelves: await repository.listShelves(), goals: await repository.listGoals() };
}

/** A write as a flow or a sync pass makes it, straight to the store. */
function writeAround(g: Generator, repository: LibraryRepository, library: LibraryLists): Promise<void> {
  const roll = g.random();
  if (roll < 0.4 || library.books.length === 0) return repository.putBook(freshBook(g));
  if (roll < 0.7) return repository.putBook({ ...editedBook(g, g.pick(library.books)), updatedAt: g.pick(stamps) });
  if (roll < 0.85) return repository.deleteBook(g.pick(library.books).id, g.random() < 0.5);
  return repository.putGoal(makeGoal({ id: `g${Math.floor(g.random() * 3)}`, target: 1 + Math.floor(g.random() * 9) }));
}

/** One step: an edit through the state, a write around it, or a read again (with a write landing during it). */
async function step(g: Generator, store: LibraryStore, repository: LibraryRepository): Promise<void> {
  const library = store.getSnapshot();
  const roll = g.random();
  if (roll < 0.15) return store.putBook(freshBook(g));
  if (roll < 0.25 && library.books.length > 0) return store.putBook({ ...editedBook(g, g.pick(library.books)), updatedAt: g.pick(stamps) });
  if (roll < 0.3) return store.bulkPutBooks([freshBook(g), freshBook(g)]);
  if (roll < 0.35 && library.books.length > 0) return store.deleteBook(g.pick(library.books).id, g.random() < 0.5);
  if (roll < 0.4) return store.deleteShelf(shelfIdOf(g, library), g.random() < 0.5);
  if (roll < 0.45) return store.putGoal(makeGoal({ id: "g1", target: 1 + Math.floor(g.random() * 9) }));
  if (roll < 0.6) return writeAround(g, repository, library);
  if (roll < 0.75) {
    const reading = store.refresh();
    for (let turns = Math.floor(g.random() * 4); turns > 0; turns -= 1) await new Promise((resolve) => setTimeout(resolve, 0));
    await writeAround(g, repository, library);
    return reading;
  }
  return store.refresh();
}

test("the lists stand for the store exactly while no write has reached it since their read", async () => {
  let given = 0;
  let withheld = 0;
  for (let seed = 1; seed <= 12; seed += 1) {
    const g = generator(700 + seed);
    const stored = await sqlite.open();
    // Small pages, so a write can land between any two of the read's selects.
    const repository: LibraryRepository = Object.create(stored, {
      listBooksInPages: { value: (_: number, onPage?: (books: readonly Book[]) => void) => stored.listBooksInPages(2, onPage) },
    });
    await repository.bulkPutBooks(Array.from({ length: 5 + Math.floor(g.random() * 20) }, () => freshBook(g)));
    await repository.bulkPutShelves(generatedShelves(g));
    const store = new LibraryStore(async () => repository);
    expect(store.listsAsStored(), "before the first read").toBeUndefined();
    await store.refresh();
    for (let n = 0; n < 25; n += 1) {
      await step(g, store, repository);
      const lists = store.listsAsStored();
      if (!lists) {
        withheld += 1;
        continue;
      }
      given += 1;
      expect(lists, `seed ${seed}, step ${n}`).toEqual(await plainRead(repository));
    }
  }
  // Both answers must have come often, or nothing was tested.
  expect(given).toBeGreaterThan(30);
  expect(withheld).toBeGreaterThan(30);
});
