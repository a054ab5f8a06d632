// Reading a generated 20,000-row Goodreads export, against tokenizing the same text alone; and a file
// of 5 MB of bare line feeds, against tokenizing the export (the floor a blank file should stay near).
// Run: cd web && npx vitest bench --run bench/goodreadsCsv.bench.ts
import { bench, describe } from "vitest";
import { tokenizeCsv } from "../transfer/import/csv";
import { parseGoodreadsCsv } from "../transfer/import/goodreadsCsv";
import { goodreadsExportOf } from "./goodreadsExport";

const text = goodreadsExportOf([], 20_000);
const file = new Blob([text]);
let next = 0;
const sources = { clock: () => new Date("2026-05-01T10:00:00.000Z"), newId: () => `id-${(next += 1)}` };

describe(`20,000-row Goodreads export (${(text.length / 1_048_576).toFixed(1)} MiB)`, () => {
  bench("tokenizeCsv alone (baseline)", () => {
    tokenizeCsv(text);
  });
  bench("parseGoodreadsCsv", async () => {
    await parseGoodreadsCsv(file, sources);
  });
});

const lineFeeds = "\n".repeat(5 * 1024 * 1024);

describe("5 MB of bare line feeds", () => {
  bench("tokenizeCsv of the 20,000-row export (floor)", () => {
    tokenizeCsv(text);
  });
  bench("tokenizeCsv of 5 MB of line feeds", () => {
    tokenizeCsv(lineFeeds);
  });
});
