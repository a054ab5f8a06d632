// The web app's start in chromium against a blank page from the same loopback server, each run in a fresh
// browser context: navigation to the first painted book with 1,000 books already in the browser store,
// against navigation to the blank page's first paint, and each with the painting frame's own work done
// (the frame's start leaves out its layout, which a change may move into that frame); also the entry
// chunk's size and every request made before the library was painted, with those to another origin named.
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { gzipSync } from "node:zlib";
import type { Browser, BrowserContext, Page } from "playwright-core";
import { ratio, spread } from "./timing";

// WEB_DIST serves another build in place of web/dist (an older one, for paired figures).
const distDir = `${path.resolve(process.env.WEB_DIST ?? "web/dist")}${path.sep}`;
const runs = Number(process.env.BENCH_RUNS ?? 7);
const bookCount = 1_000;
const bookPainted = ".book-card, .library-table tbody tr";

const blankPage = '<!doctype html><html><head><meta charset="utf-8"><title>Blank</title></head><body><p>.</p></body></html>';
const seedPage =
  '<!doctype html><html><head><meta charset="utf-8"><title>Seed</title><script src="/bench/seed.js"></script></head><body><p>.</p></body></html>';

/**
 * Runs before the page's own scripts: once an element matching `selector` is in the document, the next
 * animation frame (the one that paints it) records its time since the navigation began, and the first
 * task after that frame's style, layout and paint records when the frame was drawn. `__startRecorded`
 * settles once both are recorded and the first contentful paint is in (or did not come within 5 s), so the
 * harness waits on it with one small evaluation instead of polling with its own page script, which is
 * a third of a megabyte evaluated on the page's thread while the page is still starting: a cost the
 * blank page, painted by then, never paid and a reader never pays.
 */
function recordPaintOf(selector: string) {
  const marks = window as unknown as { __paintedAt?: number; __drawnAt?: number; __startRecorded?: Promise<void> };
  const contentful = new Promise<void>((resolve) =>
    new PerformanceObserver((entries) => {
      if (entries.getEntriesByName("first-contentful-paint").length > 0) resolve();
    }).observe({ type: "paint", buffered: true }),
  );
  const drawn = new Promise<void>((resolve) => {
    const observer = new MutationObserver(() => {
      if (!document.querySelector(selector)) return;
      observer.disconnect();
      requestAnimationFrame(() => {
        marks.__paintedAt ??= performance.now();
        const afterFrame = new MessageChannel();
        afterFrame.port1.onmessage = () => {
          marks.__drawnAt ??= performance.now();
          resolve();
        };
        afterFrame.port2.postMessage(undefined);
      });
    });
    observer.observe(document, { childList: true, subtree: true });
  });
  // The paint's entry is recorded once the frame is on screen, after the frame's callback: when the
  // first contentful paint is that very frame, it is not there yet.
  marks.__startRecorded = drawn.then(() => Promise.race([contentful, new Promise<void>((resolve) => setTimeout(resolve, 5_000))]));
}

/** Waits for the probe above through the page's debugging session, without loading the harness's page script. */
async function startRecorded(page: Page): Promise<void> {
  const session = await page.context().newCDPSession(page);
  try {
    const waited = session.send("Runtime.evaluate", { expression: "window.__startRecorded", awaitPromise: true });
    let timer: ReturnType<typeof setTimeout> | undefined;
    const timeout = new Promise<never>((_, reject) => (timer = setTimeout(() => reject(new Error("no book was painted within 60 s")), 60_000)));
    const answer = await Promise.race([waited, timeout]).finally(() => clearTimeout(timer));
    if (answer.exceptionDetails) throw new Error(`the paint probe failed: ${answer.exceptionDetails.text}`);
  } finally {
    await session.detach();
  }
}

interface Start {
  painted: number;
  /** When the painting frame's own work (style, layout, paint) was done: what the frame's start leaves out. */
  drawn: number;
  firstContentfulPaint: number;
  load: number;
  /** Whether the page's worker answered the navigation. */
  viaWorker: boolean;
  /** Addresses asked for before the paint, the document first. */
  beforePaint: string[];
  /** Every address asked for that is not on the page's own origin. */
  outside: string[];
}

/** Once the figures are taken: the installed app's worker is active (it registers after the first screen), or 15 s have passed. */
async function workerActive(page: Page): Promise<void> {
  await page.evaluate(() => Promise.race([navigator.serviceWorker.ready.then(() => undefined), new Promise<void>((resolve) => setTimeout(resolve, 15_000))]));
}

/** Stops the origin's worker, as the browser does once a reader has been away a while: the next visit starts it again. */
async function workerStopped(page: Page): Promise<void> {
  const session = await page.context().newCDPSession(page);
  try {
    await session.send("ServiceWorker.enable");
    await session.send("ServiceWorker.stopAllWorkers");
  } finally {
    await session.detach();
  }
}

async function timedStart(context: BrowserContext, address: string, selector: string, afterwards?: (page: Page) => Promise<void>): Promise<Start> {
  const origin = new URL(address).origin;
  const asked: string[] = [];
  const onRequest = (request: { url(): string }) => asked.push(request.url());
  context.on("request", onRequest);
  const page: Page = await context.newPage();
  await page.addInitScript(recordPaintOf, selector);
  await page.goto(address, { waitUntil: "load" });
  await startRecorded(page);
  const start = await page.evaluate(() => {
    const { __paintedAt: painted, __drawnAt: drawn } = window as unknown as { __paintedAt: number; __drawnAt: number };
    const [navigation] = performance.getEntriesByType("navigation") as PerformanceNavigationTiming[];
    const contentful = performance.getEntriesByName("first-contentful-paint")[0];
    const resources = (performance.getEntriesByType("resource") as PerformanceResourceTiming[]).filter((entry) => entry.startTime < painted);
    return {
      painted,
      drawn,
      firstContentfulPaint: contentful?.startTime ?? Number.NaN,
      load: navigation.loadEventEnd,
      viaWorker: navigation.workerStart > 0,
      beforePaint: [navigation.name, ...resources.map((entry) => entry.name)],
    };
  });
  await afterwards?.(page);
  await page.close();
  context.off("request", onRequest);
  const outside = asked.filter((url) => !url.startsWith("data:") && !url.startsWith("blob:") && new URL(url).origin !== origin);
  return { ...start, outside };
}

async function blankStart(browser: Browser, baseUrl: string): Promise<Start> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  try {
    return await timedStart(context, `${baseUrl}/bench/blank.html`, "p");
  } finally {
    await context.close();
  }
}

/**
 * The app's first start in a new context whose browser store already holds the library (nothing cached,
 * no worker), then two returns: at once, with the worker still running, and later, once it was stopped.
 */
async function appStart(browser: Browser, baseUrl: string): Promise<{ first: Start; again: Start; later: Start }> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  try {
    const seeding = await context.newPage();
    await seeding.goto(`${baseUrl}/bench/seed.html`);
    const stored = await seeding.evaluate(
      (count) => (window as unknown as { __leafmarkSeed(count: number): Promise<number> }).__leafmarkSeed(count),
      bookCount,
    );
    if (stored !== bookCount) throw new Error(`the seeded store holds ${stored} books, not ${bookCount}`);
    await seeding.close();
    const first = await timedStart(context, `${baseUrl}/`, bookPainted, workerActive);
    // The returning reader: the page's worker and the browser's cache have seen the page once.
    const again = await timedStart(context, `${baseUrl}/`, bookPainted, workerStopped);
    // The reader back after a while: the worker, stopped meanwhile, starts for the navigation.
    const later = await timedStart(context, `${baseUrl}/`, bookPainted);
    return { first, again, later };
  } finally {
    await context.close();
  }
}

const kib = (bytes: number) => `${(bytes / 1024).toFixed(1)} KiB`;

function entryChunk(): { file: string; raw: number; gzip: number } {
  const html = readFileSync(path.join(distDir, "index.html"), "utf8");
  const file = /<script type="module"[^>]*src="\/([^"]+)"/.exec(html)?.[1];
  if (!file) throw new Error("web/dist/index.html names no entry script");
  const body = readFileSync(path.join(distDir, file));
  return { file, raw: body.length, gzip: gzipSync(body, { level: 9 }).length };
}

const { startStaticServer } = await import(pathToFileURL(path.resolve("web/e2e/staticServer.mjs")).href);
const { launchBrowser } = await import(pathToFileURL(path.resolve("web/e2e/browser.mjs")).href);
const server = await startStaticServer(
  {
    "/bench/blank.html": { contentType: "text/html", body: blankPage },
    "/bench/seed.html": { contentType: "text/html", body: seedPage },
    "/bench/seed.js": { contentType: "text/javascript", body: readFileSync(process.env.LEAFMARK_BENCH_SEED ?? "") },
  },
  distDir,
);
const browser: Browser = await launchBrowser();
try {
  const entry = entryChunk();
  console.log(`entry chunk ${entry.file}: ${kib(entry.raw)} raw, ${kib(entry.gzip)} gzip -9`);
  console.log(
    `the web app with ${bookCount.toLocaleString("en-US")} books in its browser store against a blank page from the same server, ${runs} runs, each in a fresh context: median [min–max]`,
  );
  const floors: Start[] = [];
  const firsts: Start[] = [];
  const agains: Start[] = [];
  const laters: Start[] = [];
  await blankStart(browser, server.url);
  for (let i = 0; i < runs; i += 1) {
    floors.push(await blankStart(browser, server.url));
    const { first, again, later } = await appStart(browser, server.url);
    firsts.push(first);
    agains.push(again);
    laters.push(later);
  }
  const painted = (starts: Start[]) => starts.map((start) => start.painted);
  const floorPaint = painted(floors);
  console.log(
    `  floor, blank page: painted ${spread(floorPaint)}, first contentful paint ${spread(floors.map((s) => s.firstContentfulPaint))}, load ${spread(floors.map((s) => s.load))}`,
  );
  console.log(
    `  first visit (nothing cached): first book painted ${spread(painted(firsts))} = ${ratio(painted(firsts), floorPaint)} the floor; first contentful paint ${spread(firsts.map((s) => s.firstContentfulPaint))}`,
  );
  const returning = (label: string, starts: Start[]) =>
    console.log(
      `  ${label}: first book painted ${spread(painted(starts))} = ${ratio(painted(starts), floorPaint)} the floor; first contentful paint ${spread(starts.map((s) => s.firstContentfulPaint))}; answered by the worker in ${starts.filter((s) => s.viaWorker).length} of ${starts.length}`,
    );
  returning("returning at once (worker running, cache warm)", agains);
  returning("returning later (worker stopped, cache warm)", laters);
  const drawn = (starts: Start[]) => starts.map((start) => start.drawn);
  console.log(
    `  the painting frame's style, layout and paint done: floor ${spread(drawn(floors))}; first visit ${spread(drawn(firsts))} = ${ratio(drawn(firsts), drawn(floors))}; returning at once ${spread(drawn(agains))} = ${ratio(drawn(agains), drawn(floors))}; later ${spread(drawn(laters))} = ${ratio(drawn(laters), drawn(floors))}`,
  );
  const last = firsts[firsts.length - 1];
  const ownPath = (url: string) => (url.startsWith(server.url) ? url.slice(server.url.length) : url);
  console.log(`  requests before the first book was painted (first visit, last run): ${last.beforePaint.length}`);
  for (const url of last.beforePaint) console.log(`    ${ownPath(url)}`);
  const outside = [...new Set([...floors, ...firsts, ...agains, ...laters].flatMap((start) => start.outside))];
  console.log(outside.length === 0 ? "  requests to another origin: none" : `  requests to another origin: ${outside.join(", ")}`);
} finally {
  await browser.close();
  await server.close();
}
