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
  expect(progress).toEqual([
    [0, 1234],
    [500, 1234],
    [1000, 1234],
    [1234, 1234],
  ]);
});

test("a failed batch sends nothing after it and rejects with its error", async () => {
  const { batches, repository } = recordingStore(2);
  const progress: number[] = [];
  await expect(applyWritesInBatches(repository, writes, (written) => progress.push(written), 500)).rejects.toThrow("The disk is full.");
  expect(batches).toHaveLength(2);
  expect(progress).toEqual([0, 500]);
});

test("a run of the reader's own shelf deletions goes in as one deletion of those shelves, in its place", async () => {
  const calls: string[] = [];
  const repository = {
    async applyWrites(writes: readonly LibraryWrite[]) {
      calls.push(writes.map((write) => write.op).join(" "));
    },
    async deleteShelves(ids: readonly string[]) {
      calls.push(`deleteShelves ${ids.join(",")}`);
    },
  } as unknown as LibraryRepository;
  const progress: number[] = [];
  await applyWritesInBatches(
    repository,
    [
      ...bookPuts([makeBook({ id: "a" })]),
      { op: "deleteShelf", id: "s1", tombstone: true },
      { op: "deleteShelf", id: "s2", tombstone: true },
      { op: "deleteShelf", id: "s3", tombstone: false },
      { op: "deleteShelf", id: "s4", tombstone: true },
    ],
    (written) => progress.push(written),
  );
  expect(calls).toEqual(["putBook", "deleteShelves s1,s2", "deleteShelf", "deleteShelves s4"]);
  expect(progress).toEqual([0, 1, 3, 4, 5]);
});
