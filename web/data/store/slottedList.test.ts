import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import type { LibraryRepository } from "./libraryRepository";
import { PIECES_IN_FLIGHT, slottedList, type SlotSummary } from "./slottedList";

interface Entry {
  id: string;
  parts: string[];
}

const isEntry = (value: unknown): value is Entry => typeof value === "object" && value !== null && Array.isArray((value as Entry).parts);

const list = (repository: LibraryRepository) =>
  slottedList<Entry, SlotSummary>(repository, {
    earlierKey: "earlier:v1",
    indexKey: "index:v1",
    slotKey: (slot) => `entry:v1:${slot}`,
    limit: 2,
    isEntry,
    hasSummaryFields: () => true,
    summaryOf: (entry, slot) => ({ id: entry.id, slot }),
    goneMessage: "gone",
    // One piece per part: the JSON text of the entry split before every part after the first.
    textPieces: (entry) => [
      `{"id":${JSON.stringify(entry.id)},"parts":[${JSON.stringify(entry.parts[0])}`,
      ...entry.parts.slice(1).map((part) => `,${JSON.stringify(part)}`),
      "]}",
    ],
  });

const entry = (id: string, pieces: number): Entry => ({ id, parts: Array.from({ length: pieces - 1 }, (_, i) => `${id} part ${i} ✓`) });

/** Records every key-value write as it is asked for, and the most ever left unanswered at once. */
function watchedWrites(repository: LibraryRepository, failOn?: string) {
  const writes: [string, string][] = [];
  let unanswered = 0;
  let most = 0;
  const setMeta = repository.setMeta.bind(repository);
  repository.setMeta = async (key, value) => {
    writes.push([key, value]);
    unanswered += 1;
    most = Math.max(most, unanswered);
    try {
      if (key === failOn) throw new Error(`cannot write ${key}`);
      await setMeta(key, value);
    } finally {
      unanswered -= 1;
    }
  };
  return { writes, most: () => most };
}

/** Records every key-value read as it is asked for, and the most ever left unanswered at once. */
function watchedReads(repository: LibraryRepository) {
  const reads: string[] = [];
  let unanswered = 0;
  let most = 0;
  const getMeta = repository.getMeta.bind(repository);
  repository.getMeta = async (key) => {
    reads.push(key);
    unanswered += 1;
    most = Math.max(most, unanswered);
    try {
      return await getMeta(key);
    } finally {
      unanswered -= 1;
    }
  };
  return { reads, most: () => most };
}

describe.each(bothStores())("a slotted list ($name store)", (store) => {
  test("an entry's pieces go in order, a few at a time, before the index, and the slot let go is emptied after it, as one write after another would", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 3));
    await entries.add(entry("b", 9));
    const watched = watchedWrites(repository);
    await entries.add(entry("c", 10));

    const pieces = [...Array(10).keys()].map((piece) => (piece === 0 ? "entry:v1:2" : `entry:v1:2:${piece}`));
    const c = entry("c", 10);
    expect(watched.writes).toEqual([
      ...pieces.map((key, piece) => [key, piece === 9 ? "]}" : piece === 0 ? `{"id":"c","parts":["c part 0 ✓"` : `,"c part ${piece} ✓"`]),
      [
        "index:v1",
        JSON.stringify([
          { id: "c", slot: 2, pieces: 10 },
          { id: "b", slot: 1, pieces: 9 },
        ]),
      ],
      ["entry:v1:0", ""],
      ["entry:v1:0:1", ""],
      ["entry:v1:0:2", ""],
    ]);
    expect(watched.most()).toBeGreaterThan(1);
    expect(watched.most()).toBeLessThanOrEqual(PIECES_IN_FLIGHT);
    const [listed] = await entries.list();
    expect(await entries.read(listed)).toEqual(c);
  });

  test("the pieces of an entry let go are emptied without each waiting on the one before, and none is left", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 30));
    await entries.add(entry("b", 2));
    const watched = watchedWrites(repository);
    await entries.add(entry("c", 2));

    const released = [...Array(30).keys()].map((piece) => (piece === 0 ? "entry:v1:0" : `entry:v1:0:${piece}`));
    expect(watched.writes.slice(-30)).toEqual(released.map((key) => [key, ""]));
    expect(watched.most()).toBeGreaterThan(PIECES_IN_FLIGHT);
    for (const key of released) expect(await repository.getMeta(key)).toBe("");
  });

  test("a piece that cannot be written fails the add after the pieces sent have answered, sends none after the next few, and leaves the list as it was", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 2));
    const before = await entries.list();
    const watched = watchedWrites(repository, "entry:v1:1:3");
    await expect(entries.add(entry("b", 20))).rejects.toThrow("cannot write entry:v1:1:3");
    expect(watched.writes.length).toBeLessThanOrEqual(4 + PIECES_IN_FLIGHT);
    expect(watched.writes.some(([key]) => key === "index:v1")).toBe(false);
    expect(await entries.list()).toEqual(before);
    expect(await entries.read(before[0])).toEqual(entry("a", 2));
  });

  test("an entry's pieces are read in order, a few asked for at a time, and one piece gone makes the entry gone", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 12));
    const [listed] = await entries.list();
    const watched = watchedReads(repository);
    expect(await entries.read(listed)).toEqual(entry("a", 12));
    expect(watched.reads).toEqual(["index:v1", "entry:v1:0", ...Array.from({ length: 11 }, (_, piece) => `entry:v1:0:${piece + 1}`)]);
    expect(watched.most()).toBeGreaterThan(1);
    expect(watched.most()).toBeLessThanOrEqual(PIECES_IN_FLIGHT);

    await repository.setMeta("entry:v1:0:5", "");
    await expect(entries.read(listed)).rejects.toThrow("gone");
  });
});
