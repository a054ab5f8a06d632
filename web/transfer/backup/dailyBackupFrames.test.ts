// The daily backup runs while the reader uses the window: on the desktop store each piece of it is made
// only after the window has drawn a frame, while a backup a flow waits on goes as fast as the store takes it.
import { afterEach, describe, expect, test, vi } from "vitest";
import { bothStores } from "../../test/bothStores";
import { makeBook } from "../../test/fixtures";
import type { LibraryRepository } from "../../data/store/libraryRepository";
import { BOOKS_PER_PIECE } from "./backupText";
import { buildRecoveryBackup, createRecoveryBackup, listRecoveryBackups, readLibraryLists, readRecoveryBackup, runDailyBackup } from "./recoveryBackup";

const preferences = { layout: "grid", visibleColumns: ["title", "author"] };
const clock = () => new Date("2024-05-01T10:00:00.000Z");

/** What happened, in order: "frame" for each frame drawn, "piece" for each piece of a backup made. */
function watchFramesAndPieces(repository: LibraryRepository) {
  const events: ("frame" | "piece")[] = [];
  vi.stubGlobal("document", { visibilityState: "visible" });
  vi.stubGlobal("requestAnimationFrame", (draw: (time: number) => void) =>
    setTimeout(() => {
      events.push("frame");
      draw(performance.now());
    }, 1),
  );
  const setMetaEntries = repository.setMetaEntries.bind(repository);
  repository.setMetaEntries = (entries, options) =>
    setMetaEntries(
      (function* () {
        for (const entry of entries) {
          if (entry[0].startsWith("localBackup:v1:")) events.push("piece");
          yield entry;
        }
      })(),
      options,
    );
  return events;
}

afterEach(() => {
  vi.unstubAllGlobals();
});

describe.each(bothStores())("the daily backup and the window's frames ($name store)", (store) => {
  test("the daily backup makes its pieces a frame apart where the store can wait, and stores what a backup taken at once would", async () => {
    const repository = await store.open();
    const books = Array.from({ length: BOOKS_PER_PIECE * 2 + 7 }, (_, i) =>
      makeBook({ id: `b${i}`, title: `Book ${i} ✓`, updatedAt: `2024-04-01T10:00:${String(i % 60).padStart(2, "0")}.000Z` }),
    );
    await repository.bulkPutBooks(books);
    const events = watchFramesAndPieces(repository);

    expect(await runDailyBackup(repository, "1.0.3", preferences, clock)).toBe(true);

    const pieces = events.filter((event) => event === "piece").length;
    expect(pieces).toBe(3);
    const backToBack = events.filter((event, i) => event === "piece" && events[i - 1] === "piece").length;
    // The browser store writes a backup in one transaction, which would end while it waited.
    expect(backToBack).toBe(store.name === "sqlite" ? 0 : pieces - 1);
    const [stored] = await listRecoveryBackups(repository);
    expect(await readRecoveryBackup(repository, stored)).toEqual(
      buildRecoveryBackup(await readLibraryLists(repository), "1.0.3", "automatic", preferences, clock),
    );
  });

  test("a backup a flow waits on makes its pieces back to back", async () => {
    const repository = await store.open();
    await repository.bulkPutBooks(Array.from({ length: BOOKS_PER_PIECE + 1 }, (_, i) => makeBook({ id: `b${i}` })));
    const events = watchFramesAndPieces(repository);

    await createRecoveryBackup(repository, "1.0.3", "manual", preferences, clock);

    expect(events).toEqual(["piece", "piece"]);
  });
});
