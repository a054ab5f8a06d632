import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { watchMetaWrites } from "../../test/metaWrites";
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
  test("an entry's pieces go in order in one write of several entries, then the index, then the slot let go is emptied in one more", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 3));
    await entries.add(entry("b", 9));
    const watched = watchMetaWrites(repository);
    await entries.add(entry("c", 10));

    const pieces = [...Array(10).keys()].map((piece) => (piece === 0 ? "entry:v1:2" : `entry:v1:2:${piece}`));
    const c = entry("c", 10);
    expect(watched.calls).toEqual([
      pieces.map((key, piece) => [key, piece === 9 ? "]}" : piece === 0 ? `{"id":"c","parts":["c part 0 ✓"` : `,"c part ${piece} ✓"`]),
      [
        [
          "index:v1",
          JSON.stringify([
            { id: "c", slot: 2, pieces: 10 },
            { id: "b", slot: 1, pieces: 9 },
          ]),
        ],
      ],
      [
        ["entry:v1:0", ""],
        ["entry:v1:0:1", ""],
        ["entry:v1:0:2", ""],
      ],
    ]);
    // Only the emptied pieces are short enough to go many at once.
    expect(watched.options).toEqual([{}, undefined, { short: true }]);
    for (const [key] of watched.calls[2]) expect(await repository.getMeta(key)).toBe("");
    const [listed] = await entries.list();
    expect(await entries.read(listed)).toEqual(c);
  });

  test("a piece that cannot be made fails the add, sends nothing after it, and leaves the list as it was (the browser store keeps none of its pieces)", async () => {
    const repository = await store.open();
    const entries = list(repository);
    await entries.add(entry("a", 2));
    const before = await entries.list();
    const watched = watchMetaWrites(repository, "entry:v1:1:3");
    await expect(entries.add(entry("b", 20))).rejects.toThrow("cannot write entry:v1:1:3");
    expect(watched.writes().map(([key]) => key)).toEqual(["entry:v1:1", "entry:v1:1:1", "entry:v1:1:2"]);
    expect(await repository.getMeta("entry:v1:1")).toBe(store.name === "indexeddb" ? undefined : `{"id":"b","parts":["b part 0 ✓"`);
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
