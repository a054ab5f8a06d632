// While the whole library is still being read, its first page is painted, but nothing takes that page
// for the library: what exports, cleans up, selects, deletes or counts waits for the whole read (the
// test holds the store's whole reads until it releases them), and a whole read that fails says so.
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { readerBooks, readerShelves, seedLibrary } from "../readerLibrary.mjs";

const stamp = "2024-01-01T00:00:00.000Z";
const duplicates = [
  { id: "dup-1", title: "Dune", isbn: "9780441013593" },
  { id: "dup-2", title: "Dune (Ace)", isbn: "9780441013593" },
].map((book) => ({
  author: "Frank Herbert",
  additionalAuthors: [],
  status: "read",
  shelfIds: [],
  tags: [],
  readDates: [],
  createdAt: stamp,
  updatedAt: stamp,
  ...book,
}));
const books = [...readerBooks(300), ...duplicates];
const shelves = readerShelves();
const goals = [
  { id: "goal-1", name: "Fifty", metric: "books", target: 50, startDate: "2024-01-01", endDate: "2024-12-31", createdAt: stamp, updatedAt: stamp },
];

/**
 * Runs before the page's scripts. With "hold" the answers of the store's whole reads (every `getAll` of
 * an object store: books, shelves, goals) are kept until `releaseWholeRead()`; with "fail" they fail,
 * noting how many cards were on screen then. The first page reads through indexes and is not held.
 */
function interceptWholeReads(mode) {
  const getAll = IDBObjectStore.prototype.getAll;
  let held = mode === "hold" ? [] : undefined;
  window.releaseWholeRead = () => {
    const waiting = held ?? [];
    held = undefined;
    for (const deliver of waiting) deliver();
  };
  IDBObjectStore.prototype.getAll = function (...args) {
    if (mode === "fail") {
      window.cardsWhenWholeReadFailed = document.querySelectorAll(".book-card").length;
      throw new DOMException("The disk is full.", "UnknownError");
    }
    const request = getAll.apply(this, args);
    if (!held) return request;
    let handler = null;
    Object.defineProperty(request, "onsuccess", {
      configurable: true,
      get: () => handler,
      set: (value) => {
        handler = value;
      },
    });
    request.addEventListener("success", (event) => {
      const deliver = () => handler?.call(request, event);
      if (held) held.push(deliver);
      else deliver();
    });
    return request;
  };
}

/** A page on the seeded library whose reload runs with the whole reads intercepted as `mode` says. */
async function openSeededPage(browser, baseUrl, mode) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 }, acceptDownloads: true });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  page.on("dialog", (dialog) => void dialog.accept());
  await page.goto(baseUrl);
  const welcome = page.getByRole("button", { name: "Continue without an account" }).last();
  await welcome.waitFor();
  await seedLibrary(page, { books, shelves, goals });
  await context.addInitScript(interceptWholeReads, mode);
  await page.reload();
  await welcome.click();
  return { context, page, errors };
}

const nav = (page, name) => page.locator(".primary-nav").getByText(name, { exact: true }).click();
const cardTitles = (page) => page.locator(".book-card .book-title-button").allTextContents();
const subtitle = (page) => page.locator(".library-page .page-subtitle").textContent();
const storedBookCount = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = indexedDB.open("leafmark");
        request.onerror = () => reject(request.error);
        request.onsuccess = () => {
          const count = request.result.transaction("books").objectStore("books").count();
          count.onsuccess = () => {
            request.result.close();
            resolve(count.result);
          };
          count.onerror = () => reject(count.error);
        };
      }),
  );

async function downloadedExport(page, click) {
  const [download] = await Promise.all([page.waitForEvent("download"), click()]);
  return JSON.parse(await readFile(await download.path(), "utf8"));
}

async function statisticsFigures(page) {
  await nav(page, "Statistics");
  await page.locator(".metric-value").first().waitFor();
  return page.locator(".metric-card, .metric").allTextContents();
}

export async function nothingTakesTheFirstPageForTheLibrary({ browser, baseUrl }) {
  const { context, page, errors } = await openSeededPage(browser, baseUrl, "hold");
  try {
    await page.locator(".book-card").first().waitFor();
    const firstTitles = await cardTitles(page);
    assert.ok(firstTitles.length > 0 && firstTitles.length < books.length, `the first page holds ${firstTitles.length} books`);
    assert.equal(await subtitle(page), "Opening your library…");
    for (const name of ["Select", "Pick a book", "Add book", "Advanced filters"]) {
      assert.equal(await page.locator(".library-page").getByRole("button", { name, exact: true }).isDisabled(), true, `${name} waits for the library`);
    }
    assert.equal(await page.locator(".sidebar-shelves").getByText("Opening your library…").count(), 1);
    assert.equal(await page.locator(".shelf-link").getByText("Favourites").count(), 0);

    await nav(page, "Statistics");
    await page.locator(".statistics-view").getByText("Opening your library…").waitFor();
    assert.equal(await page.locator(".metric-value").count(), 0);

    await nav(page, "Tools");
    const exportButton = page.getByRole("button", { name: "Export library JSON" });
    const cleanupButton = page.getByRole("button", { name: "Open health & cleanup" });
    assert.equal(await exportButton.isDisabled(), true);
    assert.equal(await cleanupButton.isDisabled(), true);
    assert.equal(await page.locator(".tools-view").getByText("Opening your library…").count(), 2);
    assert.equal(await storedBookCount(page), books.length);

    await page.evaluate(() => window.releaseWholeRead());

    // The whole library: the export holds every book, shelf and goal.
    const exported = await downloadedExport(page, () => exportButton.click());
    assert.equal(exported.books.length, books.length);
    assert.deepEqual(
      exported.shelves.map((shelf) => shelf.id),
      shelves.map((shelf) => shelf.id),
    );
    assert.deepEqual(
      exported.goals.map((goal) => goal.id),
      ["goal-1"],
    );
    assert.deepEqual(exported.books.find((book) => book.id === "book-0").shelfIds, books[0].shelfIds);

    // The cards painted first are the first cards of the whole library.
    await nav(page, "Library");
    await page.getByText(`${books.length} books in your collection.`).waitFor();
    assert.deepEqual((await cardTitles(page)).slice(0, firstTitles.length), firstTitles);

    // Statistics over the whole library, as a reload that reads it whole at once shows them.
    const figures = await statisticsFigures(page);

    // A merge in Cleanup.
    await nav(page, "Tools");
    await cleanupButton.click();
    await page.getByRole("tab", { name: /^Duplicates/ }).click();
    await page.getByRole("button", { name: "Merge into best record" }).first().click();
    await page.getByRole("tab", { name: "Duplicates 0" }).waitFor();
    assert.equal(await storedBookCount(page), books.length - 1);
    await page.locator(".cleanup-modal").getByRole("button", { name: "Close", exact: true }).click();

    // Select visible, Export selected and bulk delete act on every book.
    await nav(page, "Library");
    await page.getByText(`${books.length - 1} books in your collection.`).waitFor();
    await page.getByRole("button", { name: "Select", exact: true }).click();
    await page.getByRole("button", { name: "Select visible" }).click();
    await page.getByText(`${books.length - 1} selected`).waitFor();
    await page.getByRole("button", { name: "Bulk edit" }).click();
    const selected = await downloadedExport(page, () => page.getByRole("button", { name: "Export selected" }).click());
    assert.equal(selected.books.length, books.length - 1);
    await page.getByRole("button", { name: "Delete selected" }).click();
    await page.getByText("Start building your library.").waitFor();
    assert.equal(await storedBookCount(page), 0);

    const reference = await openSeededPage(browser, baseUrl, "none");
    try {
      await reference.page.getByText(`${books.length} books in your collection.`).waitFor();
      assert.deepEqual(await statisticsFigures(reference.page), figures);
    } finally {
      await reference.context.close();
    }
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

export async function aFailedWholeReadSaysSoInsteadOfShowingTheFirstPage({ browser, baseUrl }) {
  const { context, page } = await openSeededPage(browser, baseUrl, "fail");
  try {
    const failure = page.locator(".library-page [role=alert]");
    await failure.waitFor();
    assert.match(await failure.textContent(), /The disk is full/);
    assert.ok((await page.evaluate(() => window.cardsWhenWholeReadFailed)) > 0, "the first page was painted before the whole read failed");
    assert.equal(await page.locator(".book-card").count(), 0);
    assert.equal(await subtitle(page), "Opening your library…");
    await nav(page, "Tools");
    assert.equal(await page.getByRole("button", { name: "Export library JSON" }).isDisabled(), true);
  } finally {
    await context.close();
  }
}
