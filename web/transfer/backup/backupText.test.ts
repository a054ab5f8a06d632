import { expect, test } from "vitest";
import { changedLibrary, generatedLibrary, generatedShelves, generator } from "../../test/randomLibrary";
import { buildRecoveryBackup, type BackupReason } from "./recoveryBackup";
import { jsonTextPieces } from "./backupText";

const reasons: BackupReason[] = ["automatic", "before-import", "manual"];

test("a backup's text in pieces joins to JSON.stringify's text, whatever the library and the piece size", () => {
  for (let seed = 1; seed <= 40; seed += 1) {
    const g = generator(seed);
    let books = generatedLibrary(g, Math.floor(g.random() * 12));
    for (let step = 0; step < 6; step += 1) {
      books = changedLibrary(g, books);
      const backup: Record<string, unknown> = {
        ...buildRecoveryBackup({ books, shelves: generatedShelves(g), goals: [] }, "1.0.3", g.pick(reasons), { layout: "grid", visibleColumns: ["title"] }),
      };
      // Fields that may be missing, and values JSON cannot hold, as a hand-made or older backup has them.
      if (g.random() < 0.3) backup.appVersion = undefined;
      if (g.random() < 0.2) backup.books = [...books, undefined, Number.NaN];
      const perPiece = 1 + Math.floor(g.random() * 5);
      const pieces = [...jsonTextPieces(backup, "books", perPiece)];
      expect(pieces.join(""), `seed ${seed}, step ${step}`).toBe(JSON.stringify(backup));
      expect(pieces.length).toBe(Math.max(1, Math.ceil((backup.books as unknown[]).length / perPiece)));
    }
  }
});

test("holes in the list are written as null, as JSON.stringify writes them", () => {
  // eslint-disable-next-line no-sparse-arrays
  const record = { books: [{ id: "a" }, , { id: "b" }], shelves: [] };
  expect([...jsonTextPieces(record, "books", 2)].join("")).toBe(JSON.stringify(record));
});
