// The daily backup and the flows' backups read the library in pages where the store can tell that no write
// ran meanwhile: with random writes landing anywhere in that read, the stored backup's text is, byte for
// byte, the text of one plain read of the library as it stood between two writes.
import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { editedBook, generatedBook, generatedShelves, generator, type Generator } from "../../test/randomLibrary";
import { makeGoal } from "../../test/fixtures";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import type { Book } from "../../data/records/records";
import { pieceKey } from "../../data/store/slottedList";
import { buildRecoveryBackup, createRecoveryBackup, listRecoveryBackups, runDailyBackup, type BackupReason } from "./recoveryBackup";
import { backupSlotKey } from "./storedBackups";
import { LibraryStore } from "../../data/store/libraryState";
import type { LibraryLists } from "../../data/records/libraryLists";

const preferences = { layout: "table", visibleColumns: ["title", "author"] };
const clock = () => new Date("2030-01-01T00:00:00.000Z");
// Few stamps, so many books share one and their order rests on the store's own.
const stamps = ["2024-01-01T00:00:00.000Z", "2024-05-05T00:00:00.000Z", "2025-02-02T00:00:00.000Z"];

let added = 0;
function freshBook(g: Generator): Book {
  added += 1;
  const book = { ...generatedBook(g, `n${added}`), updatedAt: g.pick(stamps) };
  return g.random() < 0.3 ? { ...book, cachedCoverDataUrl: "data:image/png;base64,AAAA" } : book;
}

async function plainLists(repository: LibraryRepository): Promise<LibraryLists> {
  return { books: await repository.listBooks(), shelves: await repository.listShelves(), goals: await repository.listGoals() };
}

/**
 * One random write of the books known before the read, each changing one stored record (a write of
 * several statements may be read half-way by a single select as well, so its halves are no test).
 */
function write(g: Generator, repository: LibraryRepository, books: readonly Book[]): Promise<void> {
  const roll = g.random();
  if (roll < 0.3 || books.length === 0) return repository.putBook(freshBook(g));
  if (roll < 0.6) return repository.putBook({ ...editedBook(g, g.pick(books)), updatedAt: g.pick(stamps) });
  if (roll < 0.8) return repository.deleteBook(g.pick(books).id, g.random() < 0.5);
  if (roll < 0.9) return repository.deleteShelf(g.pick(["m1", "m2", "gone"]), false);
  return repository.putGoal(makeGoal({ id: `g${Math.floor(g.random() * 3)}`, name: `Goal ${added}`, target: 1 + Math.floor(g.random() * 9) }));
}

async function storedText(repository: LibraryRepository): Promise<string> {
  const [newest] = await listRecoveryBackups(repository);
  const pieces: string[] = [];
  for (let piece = 0; piece < (newest.pieces ?? 1); piece += 1) pieces.push((await repository.getMeta(pieceKey(backupSlotKey(newest.slot), piece))) ?? "");
  return pieces.join("");
}

const someTurns = async (g: Generator) => {
  for (let turns = Math.floor(g.random() * 3); turns > 0; turns -= 1) await new Promise((resolve) => setTimeout(resolve, 0));
};

// Each door that reads the library for a backup: the daily one, and a flow's own (a safety backup).
const doors: { door: string; reason: BackupReason; take(repository: LibraryRepository): Promise<unknown> }[] = [
  { door: "daily", reason: "automatic", take: (repository) => runDailyBackup(repository, "1.2.3", preferences, clock) },
  { door: "flow", reason: "before-import", take: (repository) => createRecoveryBackup(repository, "1.2.3", "before-import", preferences, clock) },
];

const stores = bothStores();

describe.each(stores.flatMap((store) => doors.map((door) => ({ ...door, store, name: store.name }))))(
  "the $door backup's read of the library ($name store)",
  ({ store, reason, take }) => {
    test("with writes landing during the read, the backup is the text of the library as it stood between two writes", async () => {
      let writesDuringRead = 0;
      let pagedReadsKept = 0;
      let quietReads = 0;
      for (let seed = 1; seed <= 30; seed += 1) {
        // Every sixth read meets no write, so its pages must be kept whatever the machine's speed.
        const quiet = seed % 6 === 0;
        quietReads += quiet ? 1 : 0;
        const g = generator(300 + seed);
        const stored = await store.open(clock);
        await stored.bulkPutBooks(Array.from({ length: 20 + Math.floor(g.random() * 40) }, () => freshBook(g)));
        await stored.bulkPutShelves(generatedShelves(g));
        await stored.putGoal(makeGoal({ id: "g1" }));
        // Small pages, so a write can land between any two of them.
        const pageSize = 1 + Math.floor(g.random() * 4);
        let plainReads = 0;
        const repository: LibraryRepository = Object.create(stored, {
          listBooksInPages: { value: () => stored.listBooksInPages(pageSize) },
          listBooks: { value: () => ((plainReads += 1), stored.listBooks()) },
        });

        const states = [await plainLists(stored)];
        let reading = true;
        const backup = take(repository).finally(() => (reading = false));
        if (quiet) await backup;
        for (let n = 2 + Math.floor(g.random() * 6); n > 0; n -= 1) {
          await someTurns(g);
          if (reading) writesDuringRead += 1;
          await write(g, stored, states[0].books);
          states.push(await plainLists(stored));
        }
        await backup;
        if (plainReads === 0) pagedReadsKept += 1;

        const text = await storedText(stored);
        const texts = states.map((lists) => JSON.stringify(buildRecoveryBackup(lists, "1.2.3", reason, preferences, clock)));
        expect(texts, `seed ${seed}, pages of ${pageSize}`).toContain(text);
      }
      // The writes must have met the reads, and paged reads must have been kept, or nothing was tested.
      expect(writesDuringRead).toBeGreaterThan(5);
      if (store.name === "sqlite") expect(pagedReadsKept).toBeGreaterThanOrEqual(quietReads);
    });
  },
);

test("the daily backup of the page's lists, while they stand for the store, reads no book and stores the text of a plain read", async () => {
  const g = generator(401);
  const stored = await stores[0].open(clock);
  await stored.bulkPutBooks(Array.from({ length: 30 }, () => freshBook(g)));
  await stored.bulkPutShelves(generatedShelves(g));
  let bookReads = 0;
  const repository: LibraryRepository = Object.create(stored, {
    listBooksInPages: { value: (...args: Parameters<LibraryRepository["listBooksInPages"]>) => ((bookReads += 1), stored.listBooksInPages(...args)) },
    listBooks: { value: () => ((bookReads += 1), stored.listBooks()) },
  });
  const state = new LibraryStore(async () => repository);
  await state.refresh();
  bookReads = 0;

  expect(await runDailyBackup(repository, "1.2.3", preferences, clock, state.listsAsStored)).toBe(true);

  expect(bookReads).toBe(0);
  expect(await storedText(stored)).toBe(JSON.stringify(buildRecoveryBackup(await plainLists(stored), "1.2.3", "automatic", preferences, clock)));
});
