import { expect, test } from "vitest";
import { makeBook } from "../../test/fixtures";
import { bookPuts, type LibraryRepository, type LibraryWrite } from "./libraryRepository";
import { applyWritesInBatches } from "./batchedWrites";

/** A store that records each bulk write it is given and fails the one numbered `failing`. */
function recordingStore(failing?: number) {
  const batches: LibraryWrite[][] = [];
  const repository = {
    async applyWrites(writes: readonly LibraryWrite[]) {
      batches.push([...writes]);
      if (batches.length === failing) throw new Error("The disk is full.");
    },
  } as unknown as LibraryRepository;
  return { batches, repository };
}

const writes = bookPuts(Array.from({ length: 1234 }, (_, i) => makeBook({ id: `b${i}` })));

test("the writes go in batches, in order, with the count written after each", async () => {
  const { batches, repository } = recordingStore();
  const progress: [number, number][] = [];
  await applyWritesInBatches(repository, writes, (written, total) => progress.push([written, total]), 500);
  expect(batches.map((batch) => batch.length)).toEqual([500, 500, 234]);
  expect(batches.flat()).toEqual(writes);
  expect(progress).toEqual([[0, 1234], [500, 1234], [1000, 1234], [1234, 1234]]);
});

test("a failed batch sends nothing after it and rejects with its error", async () => {
  const { batches, repository } = recordingStore(2);
  const progress: number[] = [];
  await expect(applyWritesInBatches(repository, writes, (written) => progress.push(written), 500)).rejects.toThrow("The disk is full.");
  expect(batches).toHaveLength(2);
  expect(progress).toEqual([0, 500]);
});
