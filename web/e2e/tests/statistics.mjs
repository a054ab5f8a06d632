// The Statistics view draws its charts in a real browser for a library seeded into IndexedDB, and
// still draws them offline after one online load that never opened it.
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";
import { startStaticServer } from "../staticServer.mjs";

const stamp = "2024-01-01T00:00:00.000Z";
const seededBooks = [
  {
    id: "e2e-1",
    title: "The Dispossessed",
    author: "Ursula K. Le Guin",
    status: "read",
    pages: 387,
    owned: true,
    readDates: ["2023-04-02"],
    genre: "Science Fiction",
  },
  { id: "e2e-2", title: "Kindred", author: "Octavia E. Butler", status: "read", pages: 264, readDates: ["2024-02-11", "2024-09-30"], genre: "Fiction" },
  { id: "e2e-3", title: "Piranesi", author: "Susanna Clarke", status: "want_to_read", pages: 272, series: "Standalone" },
].map((book) => ({ additionalAuthors: [], shelfIds: [], tags: [], dateAdded: stamp, createdAt: stamp, updatedAt: stamp, ...book }));

/** Writes the books straight into the page's store, which the page has created on its first start. */
async function seedBooks(page, books) {
  await page.evaluate(
    (records) =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("leafmark");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const db = request.result;
          const transaction = db.transaction("books", "readwrite");
          for (const record of records) transaction.objectStore("books").put(record);
          transaction.oncomplete = () => {
            db.close();
            resolve(undefined);
          };
          transaction.onerror = () => reject(transaction.error);
        };
      }),
    books,
  );
}

export async function statisticsDrawsItsCharts({ browser, baseUrl, artifactsDir }) {
  const { context, page, errors } = await openPage(browser, baseUrl);
  try {
    await page.getByText("Stored in this browser").waitFor();
    await seedBooks(page, seededBooks);
    await page.reload();
    await page.getByRole("button", { name: "Continue without an account" }).last().click();
    await page.locator(".primary-nav").getByText("Statistics", { exact: true }).click();

    const tabs = page.locator(".stats-tabs");
    await tabs.waitFor();
    const firstChart = page.locator(".stat-chart canvas").first();
    await firstChart.waitFor();
    const size = await firstChart.evaluate((canvas) => ({ width: canvas.width, height: canvas.height }));
    assert.ok(size.width > 0 && size.height > 0, `chart canvas has no size: ${JSON.stringify(size)}`);
    assert.equal(await page.locator(".metric-value").first().textContent(), "3");

    await tabs.getByRole("tab", { name: "Reading" }).click();
    await page.getByText("Books by month").waitFor();
    await page.locator(".stat-chart canvas").first().waitFor();
    await page.screenshot({ path: `${artifactsDir}/statistics-reading.png` });

    await tabs.getByRole("tab", { name: "Goals" }).click();
    await page.getByRole("button", { name: "Create your first goal" }).click();
    await page.getByLabel("Target").fill("2");
    await page.getByRole("button", { name: "Save goal" }).click();
    await page.locator(".goal-card").waitFor();
    await page.getByText("Goal completion").waitFor();
    await page.screenshot({ path: `${artifactsDir}/statistics-goals.png`, fullPage: true });

    await tabs.getByRole("tab", { name: "Series" }).click();
    await page.locator(".series-progress-card").waitFor();
    await page.screenshot({ path: `${artifactsDir}/statistics-series.png`, fullPage: true });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

/** Resolves once the service worker registered at boot is active and controls the page. */
function controlledByWorker(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (navigator.serviceWorker.controller) return;
    await new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", resolve, { once: true }));
  });
}

export async function statisticsDrawsOfflineAfterOneOnlineLoad({ browser, artifactsDir }) {
  const server = await startStaticServer();
  let serverRunning = true;
  const { context, page, errors } = await openPage(browser, server.url);
  try {
    await page.getByText("Stored in this browser").waitFor();
    await seedBooks(page, seededBooks);
    await controlledByWorker(page);
    await server.close();
    serverRunning = false;

    const offline = await page.goto(`${server.url}/`);
    assert.equal(offline?.fromServiceWorker(), true);
    await page.getByRole("button", { name: "Continue without an account" }).last().click();
    await page.locator(".primary-nav").getByText("Statistics", { exact: true }).click();
    await page.locator(".stats-tabs").waitFor();
    const firstChart = page.locator(".stat-chart canvas").first();
    await firstChart.waitFor();
    const size = await firstChart.evaluate((canvas) => ({ width: canvas.width, height: canvas.height }));
    assert.ok(size.width > 0 && size.height > 0, `chart canvas has no size: ${JSON.stringify(size)}`);
    await page.screenshot({ path: `${artifactsDir}/statistics-offline.png` });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    if (serverRunning) await server.close();
  }
}
