// Reading and planning a 1,500-row Goodreads export against a generated 10,000-book library (a third of
// its rows are books of the library, found by ISBN or by title and author) against tokenising the file
// alone, measured in the same run. Run: bash bench/page.sh importPlan
import { tokenizeCsv } from "../web/transfer/import/csv";
import { parseGoodreadsCsv } from "../web/transfer/import/goodreadsCsv";
import { buildImportPlan } from "../web/transfer/import/importPlan";
import { realisticBooks, realisticShelves } from "../web/bench/realisticLibrary";
import { goodreadsExportOf } from "../web/bench/goodreadsExport";
import { collectGarbage, figures, type Timing } from "./timing";

const librarySize = Number(process.env.BENCH_LIBRARY ?? 10_000);
const rows = Number(process.env.BENCH_ROWS ?? 1_500);
const runs = Number(process.env.BENCH_RUNS ?? 11);

const library = realisticBooks(librarySize);
const shelves = realisticShelves();
const text = goodreadsExportOf(library, rows);
const file = new Blob([text]);
const sources = {
  clock: () => new Date("2026-05-01T10:00:00.000Z"),
  newId: (() => {
    let next = 0;
    return () => `id-${(next += 1)}`;
  })(),
};

/** Each run times the floor and then the flow, back to back, so a load that comes and goes moves both. */
async function pairedRuns(count: number, floor: () => unknown, flow: () => Promise<unknown>) {
  const floors: number[] = [];
  const flows: number[] = [];
  const ratios: number[] = [];
  for (let i = 0; i < count; i += 1) {
    collectGarbage();
    let start = performance.now();
    floor();
    floors.push(performance.now() - start);
    collectGarbage();
    start = performance.now();
    await flow();
    flows.push(performance.now() - start);
    ratios.push(flows[i] / floors[i]);
  }
  const timing = (list: number[]): Timing => {
    const sorted = [...list].sort((a, b) => a - b);
    return { median: sorted[Math.floor(sorted.length / 2)], min: sorted[0], max: sorted[sorted.length - 1] };
  };
  return { floor: timing(floors), flow: timing(flows), ratio: timing(ratios) };
}

const batch = await parseGoodreadsCsv(file, sources);
const planned = buildImportPlan(batch, library, shelves, sources);
const parse = await pairedRuns(
  runs,
  () => tokenizeCsv(text),
  () => parseGoodreadsCsv(file, sources),
);
const plan = await pairedRuns(
  runs,
  () => tokenizeCsv(text),
  async () => buildImportPlan(batch, library, shelves, sources),
);
const both = await pairedRuns(
  runs,
  () => tokenizeCsv(text),
  async () => buildImportPlan(await parseGoodreadsCsv(file, sources), library, shelves, sources),
);
const ratio = ({ median, min, max }: Timing) => `${median.toFixed(1)}× [${min.toFixed(1)}–${max.toFixed(1)}]`;

console.log(
  `Goodreads parse + plan, ${rows.toLocaleString("en-US")} rows (${(text.length / 1024).toFixed(0)} KiB) against ${librarySize.toLocaleString("en-US")} books ` +
    `(${planned.updatedBooks} updated, ${planned.createdBooks} new), ${runs} runs: median [min–max]`,
);
console.log(`  parse alone ${figures(parse.flow)} = ${ratio(parse.ratio)} tokenising (${figures(parse.floor)})`);
console.log(`  plan alone ${figures(plan.flow)} = ${ratio(plan.ratio)} tokenising (${figures(plan.floor)})`);
console.log(`  parse + plan ${figures(both.flow)} = ${ratio(both.ratio)} tokenising the file (${figures(both.floor)}; goal ≤ 5×)`);
