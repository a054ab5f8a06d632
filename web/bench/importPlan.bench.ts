// Planning a 10,000-item import against a generated 50,000-book library, against building the identity
// index of that library alone. Run: cd web && npx vitest bench --run bench/importPlan.bench.ts
import { bench, describe } from "vitest";
import { buildIdentityIndex } from "../transfer/import/identityKeys";
import { buildImportPlan } from "../transfer/import/importPlan";
import type { ImportBatch } from "../transfer/import/importBatch";
import { generatedBooks, generatedShelves } from "./generatedLibrary";

const library = generatedBooks(50_000);
const shelves = generatedShelves();
// Every other item matches a library book by ISBN; the rest are new.
const batch: ImportBatch = {
  source: "goodreads",
  warnings: [],
  items: generatedBooks(10_000).map((book, i) => ({
    book: { ...book, id: `import-${i}`, isbn: i % 2 === 0 ? book.isbn : `X${i}`, sourceIds: { goodreads: String(i) } },
    shelfNames: [`Shelf ${i % 20}`, "fiction"],
  })),
};

describe("import plan, 10k items against 50k books", () => {
  bench("identity index of the library (baseline)", () => {
    buildIdentityIndex(library);
  });
  bench("buildImportPlan", () => {
    buildImportPlan(batch, library, shelves);
  });
});
