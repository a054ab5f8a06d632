// The many-record flows of the web app in Debian's chromium, each run in a fresh browser context: a
// 1,500-row Goodreads import applied and undone and the newest backup restored on a generated library
// of 10,000 books with four backups, as the page runs them on its browser store (bench/browserFlowsPage.ts),
// against the same records written as plain IndexedDB writes in the same page: into a database of their
// own with no index (the floor of the goal), and into the store's own books store with the indexes its
// schema gives it (what the writes alone cost there). Import apply and undo are also given stage by stage,
// and each flow by the time inside the store calls it made.
// Run: bash bench/browserFlows.sh   (BENCH_BOOKS, BENCH_RUNS; BENCH_PROFILE=file keeps a profile of the first run)
import { readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import type { Browser } from "playwright-core";
import { ratio, spread } from "./timing";

const size = Number(process.env.BENCH_BOOKS ?? 10_000);
const runs = Number(process.env.BENCH_RUNS ?? 5);
const page = '<!doctype html><html><head><meta charset="utf-8"><title>Flows</title><script src="/bench/flows.js"></script></head><body><p>.</p></body></html>';

interface Run {
  apply: number;
  undo: number;
  restore: number;
  importFloor: number;
  restoreFloor: number;
  importIndexed: number;
  restoreIndexed: number;
  restoreWrites: number;
  /** Per flow, milliseconds per stage it reported (backup, writing, reloading). */
  stages: Record<string, Record<string, number>>;
  /** Per flow, milliseconds inside each store call it made (calls run side by side both count). */
  inside: Record<string, Record<string, number>>;
  importedBooks: number;
  restoredBooks: number;
}

async function oneRun(browser: Browser, address: string, profile?: string): Promise<Run> {
  const context = await browser.newContext();
  try {
    const tab = await context.newPage();
    await tab.goto(address);
    const cdp = profile ? await context.newCDPSession(tab) : undefined;
    await cdp?.send("Profiler.enable");
    await cdp?.send("Profiler.start");
    const run = await tab.evaluate((books) => (window as unknown as { __leafmarkFlows(size: number): Promise<Run> }).__leafmarkFlows(books), size);
    if (cdp && profile) writeFileSync(profile, JSON.stringify((await cdp.send("Profiler.stop")).profile));
    return run;
  } finally {
    await context.close();
  }
}

const { startStaticServer } = await import(pathToFileURL(path.resolve("web/e2e/staticServer.mjs")).href);
const { launchBrowser } = await import(pathToFileURL(path.resolve("web/e2e/browser.mjs")).href);
const server = await startStaticServer({
  "/bench/flows.html": { contentType: "text/html", body: page },
  "/bench/flows.js": { contentType: "text/javascript", body: readFileSync(process.env.LEAFMARK_BENCH_FLOWS ?? "") },
});
const browser: Browser = await launchBrowser();
try {
  const all: Run[] = [];
  for (let i = 0; i < runs; i += 1) all.push(await oneRun(browser, `${server.url}/bench/flows.html`, i === 0 ? process.env.BENCH_PROFILE : undefined));
  const of = (key: keyof Omit<Run, "stages" | "inside">) => all.map((run) => run[key]);
  console.log(
    `the web app's many-record flows in chromium, ${size.toLocaleString("en-US")} books with 4 backups stored, ${runs} runs in fresh contexts: median [min–max]; ` +
      `floor: the same records as plain IndexedDB writes in one transaction in the same page`,
  );
  const row = (label: string, ours: number[], floor: number[], indexed: number[]) =>
    console.log(
      `  ${label}: ${spread(ours)} vs floor ${spread(floor)}: ratio ${ratio(ours, floor)} (goal <= 2); ` +
        `into the books store with its indexes ${spread(indexed)}: ratio ${ratio(ours, indexed)}`,
    );
  const stages = (flow: string) =>
    console.log(
      `    stages: ${["backup", "writing", "reloading"].map((stage) => `${stage} ${spread(all.map((run) => run.stages[flow]?.[stage] ?? NaN))}`).join(", ")}`,
    );
  // Where a flow's time goes beyond its stages: the pieces of its backup and history (setMetaEntries),
  // its records' writes (applyWrites), its reads of stored entries (getMeta).
  const calls = (flow: string) => {
    const names = [...new Set(all.flatMap((run) => Object.keys(run.inside[flow] ?? {})))];
    console.log(`    inside store calls: ${names.map((name) => `${name} ${spread(all.map((run) => run.inside[flow]?.[name] ?? 0))}`).join(", ")}`);
  };
  row(
    `apply a 1,500-row Goodreads import (${all[0].importedBooks.toLocaleString("en-US")} books written)`,
    of("apply"),
    of("importFloor"),
    of("importIndexed"),
  );
  stages("import");
  calls("apply");
  row("undo that import", of("undo"), of("importFloor"), of("importIndexed"));
  stages("import-undo");
  calls("undo");
  row(`restore the newest backup (${all[0].restoredBooks.toLocaleString("en-US")} books written)`, of("restore"), of("restoreFloor"), of("restoreIndexed"));
  console.log(
    `    its writes alone: ${spread(of("restoreWrites"))}: ratio ${ratio(of("restoreWrites"), of("restoreIndexed"))} to the books store with its indexes`,
  );
  calls("restore");
} finally {
  await browser.close();
  await server.close();
}
