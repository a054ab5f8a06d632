import { expect, test } from "vitest";
import { makeBook, makeGoal, makeShelf } from "../../test/fixtures";
import { buildLibraryExport, exportLibrary, exportWholeLibrary } from "./libraryExport";
import { buildOwnFormatPlan, stableIdsWarning } from "../import/ownFormatImport";
import { countingIds, downloads, newRepository, settableClock } from "../../test/libraryExportFixtures";

const manual = makeShelf({ id: "s-manual", name: "Favourites", order: 0, kind: "manual" });
const otherManual = makeShelf({ id: "s-other", name: "Other", order: 1, kind: "manual" });
const smart = makeShelf({
  id: "s-smart",
  name: "Unread",
  order: 2,
  kind: "smart",
  match: "all",
  ruleGroups: [{ id: "g", match: "all", rules: [{ id: "r", field: "status", operator: "equals", value: "not_started" }] }],
});
const library = {
  books: [
    makeBook({
      id: "b1",
      title: "Dune",
      shelfIds: ["s-manual"],
      cachedCoverDataUrl: "data:image/jpeg;base64,AAAA",
      coverUrl: "https://covers.example/dune.jpg",
      futureField: { kept: [1, 2] },
      readingSessions: [{ id: "rs", finishedAt: "2023-02-01", createdAt: "x", updatedAt: "x" }],
    }),
    makeBook({ id: "b2", title: "Emma", shelfIds: [] }),
  ],
  shelves: [manual, otherManual, smart],
  goals: [makeGoal({ id: "g1" })],
};

test("the whole-library export keeps every record whole, member order fixed, without the device-only cover copy", () => {
  const { files, saveFile } = downloads();
  exportWholeLibrary(library, { clock: settableClock("2024-05-01T23:30:00.000Z").clock, saveFile });

  expect(files).toHaveLength(1);
  expect(files[0].name).toBe("leafmark-library-2024-05-01.json");
  expect(files[0].type).toBe("application/json");
  expect(files[0].text).not.toContain("cachedCoverDataUrl");
  expect(files[0].text).toContain('\n  "format": "leafmark"');
  const parsed = JSON.parse(files[0].text);
  expect(Object.keys(parsed)).toEqual(["format", "version", "exportedAt", "shelves", "goals", "books"]);
  expect(parsed).toMatchObject({ format: "leafmark", version: 12, exportedAt: "2024-05-01T23:30:00.000Z" });
  expect(parsed.shelves).toEqual(library.shelves);
  expect(parsed.goals).toEqual(library.goals);
  expect(parsed.books[0]).toMatchObject({ futureField: { kept: [1, 2] }, coverUrl: "https://covers.example/dune.jpg" });
  expect(library.books[0].cachedCoverDataUrl).toBeDefined();
});

test("a selection takes its books, the manual shelves they name, every smart shelf and no goals", () => {
  const { files, saveFile } = downloads();
  exportLibrary([library.books[0]], false, "leafmark-selected", { library, clock: settableClock("2024-05-01T10:00:00.000Z").clock, saveFile });
  expect(files[0].name).toBe("leafmark-selected-2024-05-01.json");
  const parsed = JSON.parse(files[0].text);
  expect(parsed.books.map((book: { id: string }) => book.id)).toEqual(["b1"]);
  expect(parsed.shelves.map((shelf: { id: string }) => shelf.id)).toEqual(["s-manual", "s-smart"]);
  expect(parsed.goals).toEqual([]);
});

test("an export imported into the same library updates every record in place and warns only about stable ids", () => {
  const exported = JSON.parse(JSON.stringify(buildLibraryExport(library.books, library, true, "2024-05-01T10:00:00.000Z")));
  const plan = buildOwnFormatPlan(exported, library, { clock: settableClock("2024-06-01T10:00:00.000Z").clock, newId: countingIds() });

  expect(plan.preview.map((row) => row.action)).toEqual(["update", "update"]);
  expect(plan).toMatchObject({ total: 2, createdBooks: 0, updatedBooks: 2, createdShelves: 0, warnings: [stableIdsWarning] });
  expect(plan.shelfChanges.map((change) => [change.id, change.before?.id])).toEqual([
    ["s-manual", "s-manual"],
    ["s-other", "s-other"],
    ["s-smart", "s-smart"],
  ]);
  expect(plan.goalChanges.map((change) => [change.id, change.before?.id])).toEqual([["g1", "g1"]]);
  // The library's own cover copy stays on the merged record.
  expect(plan.bookChanges[0].after.cachedCoverDataUrl).toBe("data:image/jpeg;base64,AAAA");
});

test("an export imported into an empty library recreates the records with their ids and unknown members", async () => {
  const { files, saveFile } = downloads();
  exportWholeLibrary(library, { saveFile });
  const empty = { books: [], shelves: [], goals: [] };
  const plan = buildOwnFormatPlan(JSON.parse(files[0].text), empty, { clock: settableClock("2024-06-01T10:00:00.000Z").clock, newId: countingIds() });

  const repository = newRepository();
  await repository.bulkPutShelves(plan.shelfChanges.map((change) => change.after));
  await repository.bulkPutBooks(plan.bookChanges.map((change) => change.after));
  const [dune] = await repository.listBooks();
  expect(dune).toMatchObject({ id: "b1", shelfIds: ["s-manual"], futureField: { kept: [1, 2] }, readingSessions: [{ id: "rs" }] });
  expect(dune).not.toHaveProperty("cachedCoverDataUrl");
  expect(plan.preview.map((row) => row.action)).toEqual(["new", "new"]);
  expect((await repository.listShelves()).map((shelf) => shelf.id).sort()).toEqual(["s-manual", "s-other", "s-smart"]);
});

test("an id of a shelf deleted on another device stays out of the export", () => {
  const book = makeBook({ id: "b3", shelfIds: ["s-manual", "s-deleted-elsewhere"] });
  for (const whole of [true, false]) {
    const exported = buildLibraryExport([book], library, whole, "2024-05-01T10:00:00.000Z");
    expect(exported.books[0].shelfIds).toEqual(["s-manual"]);
  }
});
