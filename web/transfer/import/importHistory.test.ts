import { describe, expect, test } from "vitest";
import { bothStores } from "../../test/bothStores";
import { countingReads } from "../../test/countingReads";
import { generatedBook, generator, type Generator } from "../../test/randomLibrary";
import { makeBook, makeShelf } from "../../test/fixtures";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { watchMetaWrites } from "../../test/metaWrites";
import { COPIES_PER_PIECE, REVERSALS_PER_PIECE, undoStepsOf } from "./historyPieces";
import {
  importHistoryKey,
  importNoLongerStoredMessage,
  listImportHistory,
  maxImportHistory,
  readImportHistoryEntry,
  readUndoSteps,
  recordImportHistory,
  removeImportHistoryEntry,
  type ImportHistoryEntry,
} from "./importHistory";

const entry = (id: string, extra: Partial<ImportHistoryEntry> = {}): ImportHistoryEntry => ({
  id,
  source: "goodreads",
  sourceName: "Goodreads",
  createdAt: "2026-05-02T08:00:00.000Z",
  bookChanges: [],
  shelfChanges: [],
  goalChanges: [],
  createdBooks: 0,
  updatedBooks: 0,
  ambiguousBooks: 0,
  createdShelves: 0,
  warnings: [],
  ...extra,
});

/** An entry holding whole copies of random books (every script, missing values), some with an earlier form. */
function randomEntry(g: Generator, id: string, stamp: number): ImportHistoryEntry {
  const bookChanges = Array.from({ length: Math.floor(g.random() * 4) }, (_, i) => {
    const after = generatedBook(g, `${id}-b${i}`);
    return g.random() < 0.5 ? { id: after.id, after } : { id: after.id, before: generatedBook(g, after.id), after };
  });
  return entry(id, {
    source: g.pick(["goodreads", "librarything", "leafmark"] as const),
    sourceName: g.pick(["Goodreads", "LibraryThing", "Leafmark", "Гудридс"]),
    createdAt: new Date(Date.UTC(2026, 0, 1, 0, 0, stamp)).toISOString(),
    bookChanges,
    shelfChanges: g.random() < 0.3 ? [{ id: `${id}-s`, after: makeShelf({ id: `${id}-s`, name: g.text() }) }] : [],
    createdBooks: bookChanges.filter((change) => !change.before).length,
    updatedBooks: bookChanges.filter((change) => change.before).length,
    warnings: g.random() < 0.3 ? [g.text()] : [],
  });
}

/** As the content reads back: stored as JSON text. */
const stored = (value: ImportHistoryEntry): ImportHistoryEntry => JSON.parse(JSON.stringify(value));

const summary = (value: ImportHistoryEntry) => ({
  id: value.id,
  source: value.source,
  sourceName: value.sourceName,
  createdAt: value.createdAt,
  createdBooks: value.createdBooks,
  updatedBooks: value.updatedBooks,
  ambiguousBooks: value.ambiguousBooks,
  createdShelves: value.createdShelves,
});

const ids = async (repository: LibraryRepository) => (await listImportHistory(repository)).map((item) => item.id);

describe.each(bothStores())("the import history ($name store)", (store) => {
  test("overlapping writers keep the newest eight, newest first, without losing one", async () => {
    const repository = await store.open();
    await recordImportHistory(repository, entry("e0"));
    await Promise.all([
      ...Array.from({ length: 10 }, (_, index) => recordImportHistory(repository, entry(`e${index + 1}`))),
      removeImportHistoryEntry(repository, "e0"),
    ]);
    expect(maxImportHistory).toBe(8);
    expect(await ids(repository)).toEqual(["e10", "e9", "e8", "e7", "e6", "e5", "e4", "e3"]);
  });

  test("recording an entry again moves it first instead of keeping two", async () => {
    const repository = await store.open();
    for (const id of ["a", "b", "a"]) await recordImportHistory(repository, entry(id));
    expect(await ids(repository)).toEqual(["a", "b"]);
  });

  test.each(["not json", '{"id":"x"}', '[1, null, {"no":"id"}]'])("the stored text %j reads as empty and is replaced by the next import", async (text) => {
    const repository = await store.open();
    await repository.setMeta(importHistoryKey, text);
    expect(await listImportHistory(repository)).toEqual([]);
    await recordImportHistory(repository, entry("fresh"));
    const listed = await listImportHistory(repository);
    expect(listed.map((item) => item.id)).toEqual(["fresh"]);
    expect(await readImportHistoryEntry(repository, listed[0])).toEqual(entry("fresh"));
  });

  test("a history of the earlier form, every entry in one value, becomes stored entries with the same content and order, once", async () => {
    const repository = await store.open();
    const g = generator(37);
    const earlier = Array.from({ length: maxImportHistory }, (_, i) => stored(randomEntry(g, `old-${i}`, i)));
    earlier[2] = { ...earlier[2], bookChanges: [{ id: "kept", before: makeBook({ id: "kept", title: "Before" }), after: makeBook({ id: "kept" }) }] };
    await repository.setMeta(importHistoryKey, JSON.stringify([earlier[0], { no: "id" }, ...earlier.slice(1)]));

    const listed = await listImportHistory(repository);
    expect(listed.map(({ slot: _slot, pieces: _pieces, undoPieces: _undoPieces, ...rest }) => rest)).toEqual(earlier.map(summary));
    for (const [i, item] of listed.entries()) expect(await readImportHistoryEntry(repository, item)).toEqual(earlier[i]);
    expect(await repository.getMeta(importHistoryKey)).toBe("[]");

    // Moved once: a later listing reads the index alone, and the next import pushes the oldest moved entry out.
    const reads = countingReads(repository);
    expect(await listImportHistory(repository)).toEqual(listed);
    expect(reads).toEqual(["importHistoryIndex:v1"]);
    await recordImportHistory(repository, entry("new"));
    expect(await ids(repository)).toEqual(["new", ...earlier.slice(0, maxImportHistory - 1).map((item) => item.id)]);
    await expect(readImportHistoryEntry(repository, listed[maxImportHistory - 1])).rejects.toThrow(importNoLongerStoredMessage);
  });

  test("an entry of many book changes is written in pieces, none holding the whole, the undo's part first, and reads back whole", async () => {
    const repository = await store.open();
    expect(COPIES_PER_PIECE).toBe(REVERSALS_PER_PIECE);
    const bookChanges = Array.from({ length: 2 * REVERSALS_PER_PIECE + 3 }, (_, i) => ({
      id: `b${i}`,
      before: makeBook({ id: `b${i}`, title: `Было ${i}` }),
      after: makeBook({ id: `b${i}`, title: `Book ${i} 😀` }),
    }));
    const large = entry("large", { bookChanges, updatedBooks: bookChanges.length });
    const watched = watchMetaWrites(repository);
    await recordImportHistory(repository, large);
    const pieces = watched.writes().filter(([key]) => key.startsWith("importHistory:v1:"));
    expect(pieces).toHaveLength(6);
    expect(Math.max(...pieces.map(([, text]) => text.length))).toBeLessThan(JSON.stringify(large).length / 3);
    // The leading three hold every record before and none of the copies the import wrote.
    const leading = pieces
      .slice(0, 3)
      .map(([, text]) => text)
      .join("");
    expect(leading).toContain("Было 402");
    expect(leading).not.toContain("Book 0");
    const [listed] = await listImportHistory(repository);
    expect(listed).toMatchObject({ pieces: 6, undoPieces: 3 });
    expect(await readImportHistoryEntry(repository, listed)).toEqual(stored(large));
    expect(await readUndoSteps(repository, listed)).toEqual(undoStepsOf(stored(large)));
  });

  test("random sequences of imports recorded and undone list and read as one stored list of whole entries would", async () => {
    for (const seed of [1, 2, 3]) {
      const repository = await store.open();
      const g = generator(seed);
      // The plain rule: the whole list in one value, each new entry first, one per id, the newest eight.
      let plain: ImportHistoryEntry[] = [];
      const seen: Awaited<ReturnType<typeof listImportHistory>> = [];
      for (let step = 0; step < 40; step += 1) {
        const id = `e${Math.floor(g.random() * 12)}`;
        if (g.random() < 0.7) {
          const next = randomEntry(g, id, step);
          await recordImportHistory(repository, next);
          plain = [stored(next), ...plain.filter((other) => other.id !== id)].slice(0, maxImportHistory);
        } else {
          await removeImportHistoryEntry(repository, id);
          plain = plain.filter((other) => other.id !== id);
        }
        const listed = await listImportHistory(repository);
        seen.push(...listed);
        expect(listed.map(({ slot: _slot, pieces: _pieces, undoPieces: _undoPieces, ...rest }) => rest)).toEqual(plain.map(summary));
        for (const [i, item] of listed.entries()) expect(await readImportHistoryEntry(repository, item)).toEqual(plain[i]);
      }
      // A summary listed once and since dropped never reads another entry's content.
      const current = await listImportHistory(repository);
      for (const old of seen) {
        const now = current.find((item) => item.id === old.id && item.slot === old.slot);
        const read = readImportHistoryEntry(repository, old);
        if (now) await expect(read).resolves.toMatchObject({ id: old.id });
        else await expect(read).rejects.toThrow(importNoLongerStoredMessage);
      }
    }
  });
});
