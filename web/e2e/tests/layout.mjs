// The narrow-window layouts at their breakpoints, with the web-font host blocked: sidebar, icon rail,
// bottom bar, centred dialogs and bottom sheets, and a table that scrolls inside its own frame.
import assert from "node:assert/strict";
import { addBook } from "../browser.mjs";
import { openReaderPage, readerBooks } from "../readerLibrary.mjs";

async function openAt(browser, baseUrl, width, height = 820) {
  const context = await browser.newContext({ viewport: { width, height } });
  await context.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.abort());
  const page = await context.newPage();
  await page.goto(baseUrl);
  await page.getByRole("button", { name: "Continue without an account" }).last().click();
  await page.locator(".library-page").waitFor();
  return { context, page };
}

const box = (page, selector) =>
  page
    .locator(selector)
    .first()
    .evaluate((element) => element.getBoundingClientRect().toJSON());
const visible = (page, selector) => page.locator(selector).first().isVisible();

export async function sidebarAndRailAtTheirWidths({ browser, baseUrl }) {
  for (const [width, sidebarWidth, shelvesShown] of [
    [901, 240, true],
    [900, 72, false],
  ]) {
    const { context, page } = await openAt(browser, baseUrl, width);
    try {
      assert.equal(Math.round((await box(page, ".sidebar")).width), sidebarWidth, `sidebar width at ${width}px`);
      assert.equal(await visible(page, ".sidebar-shelves"), shelvesShown, `shelf list at ${width}px`);
    } finally {
      await context.close();
    }
  }
}

export async function bottomBarAndSheetsOnPhones({ browser, baseUrl }) {
  const { context, page } = await openAt(browser, baseUrl, 620);
  try {
    const bar = await box(page, ".sidebar");
    assert.ok(bar.bottom >= 819 && bar.top > 600, `bottom bar at the bottom edge (top ${bar.top}, bottom ${bar.bottom})`);
    assert.ok(await visible(page, ".mobile-shelf-button"), "Manage shelves is offered");
    await page.locator(".mobile-shelf-button").click();
    const sheet = await box(page, ".shelf-manager-modal");
    assert.ok(Math.abs(sheet.bottom - 820) <= 1, `dialog sits on the bottom edge (bottom ${sheet.bottom})`);
  } finally {
    await context.close();
  }
}

export async function centredDialogsAbovePhoneWidth({ browser, baseUrl }) {
  const { context, page } = await openAt(browser, baseUrl, 621);
  try {
    assert.equal(await visible(page, ".mobile-shelf-button"), false, "Manage shelves is for phones only");
    await page.getByRole("button", { name: "Add book", exact: true }).first().click();
    const dialog = await box(page, ".book-editor-modal");
    assert.ok(Math.abs(dialog.left - (621 - dialog.right)) <= 2, `dialog centred (left ${dialog.left}, right ${dialog.right})`);
  } finally {
    await context.close();
  }
}

export async function tableScrollsInsideItsFrame({ browser, baseUrl, artifactsDir }) {
  const { context, page } = await openAt(browser, baseUrl, 900);
  try {
    await addBook(page, "A Wizard of Earthsea", "Ursula K. Le Guin");
    await page.getByRole("button", { name: "Table", exact: true }).click();
    const frame = await page.locator(".library-table-wrap").evaluate((element) => ({ scroll: element.scrollWidth, client: element.clientWidth }));
    assert.ok(frame.scroll > frame.client, `the table is wider than its frame (${frame.scroll} > ${frame.client})`);
    const pageWidth = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: window.innerWidth }));
    assert.ok(pageWidth.scroll <= pageWidth.inner, `the page does not scroll sideways (${pageWidth.scroll} > ${pageWidth.inner})`);
  } finally {
    await context.close();
  }
  for (const [width, height, name] of [
    [1280, 820, "library-1280x820.png"],
    [390, 844, "library-390x844.png"],
  ]) {
    const { context: shot, page: shown } = await openAt(browser, baseUrl, width, height);
    try {
      await addBook(shown, "The Dispossessed", "Ursula K. Le Guin");
      await shown.screenshot({ path: `${artifactsDir}/${name}` });
    } finally {
      await shot.close();
    }
  }
}

/**
 * Runs before the page's scripts: counts the books drawn by the first commit that draws any (the first
 * page, read before the whole library).
 */
function countFirstBooksDrawn(selector) {
  const observer = new MutationObserver(() => {
    const drawn = document.querySelectorAll(selector).length;
    if (drawn === 0) return;
    observer.disconnect();
    window.__firstBooksDrawn = drawn;
  });
  observer.observe(document, { childList: true, subtree: true });
}

export async function firstPaintFillsTheWindow({ browser, baseUrl }) {
  const bookCount = 200;
  for (const [layout, width, height] of [
    ["grid", 1280, 820],
    ["grid", 2560, 1440],
    ["grid", 1181, 700],
    ["grid", 900, 700],
    ["grid", 620, 900],
    ["grid", 390, 844],
    ["grid", 320, 568],
    ["table", 1280, 820],
    ["table", 2560, 1440],
  ]) {
    const selector = layout === "grid" ? ".book-card" : ".library-table tbody tr";
    const { context, page } = await openReaderPage(browser, baseUrl, { width, height, books: readerBooks(bookCount) });
    try {
      await page.evaluate((chosen) => localStorage.setItem("leafmark.libraryLayout", chosen), layout);
      await page.addInitScript(countFirstBooksDrawn, selector);
      await page.reload();
      await page.getByText(`${bookCount} books in your collection`).waitFor();
      const { first, inWindow } = await page.evaluate(
        (shown) => ({
          first: window.__firstBooksDrawn,
          inWindow: [...document.querySelectorAll(shown)].filter((element) => {
            const { top, bottom } = element.getBoundingClientRect();
            return top < window.innerHeight && bottom > 0;
          }).length,
        }),
        selector,
      );
      const where = `${layout} at ${width}×${height}`;
      assert.ok(first < bookCount, `${where}: the first page came before the whole library (${first} books drawn first)`);
      assert.ok(inWindow > 0 && first >= inWindow, `${where}: the first paint drew ${first} books, the window shows ${inWindow}`);
    } finally {
      await context.close();
    }
  }
}
