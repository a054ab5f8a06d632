// A bulk write ends as the same writes made one by one through the single-record operations: random
// sequences of puts and deletions (with and without tombstones) of books, shelves and goals, equal ids
// and missing values among them, on both stores.
import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { generatedBook, generator, type Generator } from "../../test/randomLibrary";
import { makeGoal, makeShelf } from "../../test/fixtures";
import type { LibraryRepository, LibraryWrite } from "./libraryRepository";
import { applyWritesInBatches } from "./batchedWrites";

const clock = () => new Date("2025-05-05T10:00:00.000Z");

function randomWrite(g: Generator): LibraryWrite {
  const roll = g.random();
  const id = (kind: string) => `${kind}-${Math.floor(g.random() * 8)}`;
  const tombstone = g.random() < 0.7;
  if (roll < 0.35) return { op: "putBook", book: generatedBook(g, id("b")) };
  // Runs of deletions, as an undo or a restore sends them.
  if (roll < 0.6) return { op: "deleteBook", id: id("b"), tombstone };
  if (roll < 0.7) {
    const shelf = id("s");
    return { op: "putShelf", shelf: makeShelf({ id: shelf, name: `Shelf ${shelf}`, order: Math.floor(g.random() * 5) }) };
  }
  if (roll < 0.78) return { op: "deleteShelf", id: id("s"), tombstone };
  if (roll < 0.88) return { op: "putGoal", goal: makeGoal({ id: id("g"), target: g.pick([1, 10, "12", undefined]) as number }) };
  return { op: "deleteGoal", id: id("g"), tombstone };
}

function applySingly(repository: LibraryRepository, write: LibraryWrite): Promise<void> {
  switch (write.op) {
    case "putBook":
      return repository.putBook(write.book);
    case "deleteBook":
      return repository.deleteBook(write.id, write.tombstone);
    case "putShelf":
      return repository.putShelf(write.shelf);
    case "deleteShelf":
      return repository.deleteShelf(write.id, write.tombstone);
    case "putGoal":
      return repository.putGoal(write.goal);
    case "deleteGoal":
      return repository.deleteGoal(write.id, write.tombstone);
  }
}

const byId = <T extends { id: string }>(list: T[]) => [...list].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));

const everything = async (repository: LibraryRepository) => ({
  books: byId(await repository.listBooks()),
  shelves: await repository.listShelves(),
  goals: await repository.listGoals(),
  tombstones: byId(await repository.listTombstones()),
  shelfTombstones: byId(await repository.listShelfTombstones()),
  goalTombstones: byId(await repository.listGoalTombstones()),
});

describe.each(bothStores())("$name store", (store) => {
  test("a bulk write of random puts and deletions ends as the same writes made one by one", async () => {
    for (const seed of [11, 12, 13, 14]) {
      const g = generator(seed);
      const writes = Array.from({ length: 80 }, () => randomWrite(g));
      const bulk = await store.open(clock);
      const single = await store.open(clock);
      await bulk.applyWrites(writes);
      for (const write of writes) await applySingly(single, write);
      expect(await everything(bulk)).toEqual(await everything(single));
    }
  });

  test("a flow's writes in the store's own batches end as the same writes made one by one, the count written rising to all of them", async () => {
    // Long runs without the reader's own shelf deletions, so the count also moves inside one bulk write.
    for (const [seed, length, ownShelfDeletions] of [
      [21, 80, true],
      [22, 1_100, false],
    ] as const) {
      const g = generator(seed);
      const writes = Array.from({ length }, () => randomWrite(g)).map((write) =>
        write.op === "deleteShelf" && !ownShelfDeletions ? { ...write, tombstone: false } : write,
      );
      const bulk = await store.open(clock);
      const single = await store.open(clock);
      const progress: number[] = [];
      await applyWritesInBatches(bulk, writes, (written, total) => {
        expect(total).toBe(length);
        progress.push(written);
      });
      for (const write of writes) await applySingly(single, write);
      expect(await everything(bulk), `seed ${seed}`).toEqual(await everything(single));
      expect(progress[0]).toBe(0);
      expect(progress.at(-1)).toBe(length);
      expect(progress.every((written, i) => i === 0 || written > progress[i - 1])).toBe(true);
      if (!ownShelfDeletions) expect(progress.length).toBeGreaterThan(2);
    }
  });
});
