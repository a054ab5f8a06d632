// What a reader sees at 1280 × 820 and 390 × 844 with a real library: the library grid and table, the import
// preview of a long Goodreads export, Tools, Cleanup and Statistics. Each screen is kept as a screenshot, and
// what can be measured is checked: actions in view, one-line table rows, no sideways scroll, whole figures.
import assert from "node:assert/strict";
import { goodreadsCsv, openReaderPage, readerBooks, readerShelves } from "../readerLibrary.mjs";

const desktop = { width: 1280, height: 820 };
const phone = { width: 390, height: 844 };
const sizeName = ({ width, height }) => `${width}x${height}`;
const library = { books: readerBooks(300), shelves: readerShelves() };

/** Chooses a view in the sidebar or, on phones, the bottom bar (which shows short labels). */
const openView = (page, label) => page.locator(".primary-nav button", { hasText: label.slice(0, 4) }).click();

const box = (locator) => locator.evaluate((element) => element.getBoundingClientRect().toJSON());

/** The page itself never scrolls sideways. */
async function assertNoPageScroll(page, where) {
  const { scroll, inner } = await page.evaluate(() => ({ scroll: document.documentElement.scrollWidth, inner: window.innerWidth }));
  assert.ok(scroll <= inner, `${where}: the page scrolls sideways (${scroll} > ${inner})`);
}

/** The top of the bottom bar on phones, the window's bottom edge elsewhere. */
async function visibleBottom(page) {
  return page.evaluate(() => {
    const bar = document.querySelector(".sidebar");
    const height = window.innerHeight;
    if (!bar) return height;
    const { top, bottom } = bar.getBoundingClientRect();
    return bottom >= height - 1 && top > height / 2 ? top : height;
  });
}

export async function startFetchesNothingFromOutsideAndShowsTheBundledFaces({ browser, baseUrl }) {
  const { context, page, requests, errors } = await openReaderPage(browser, baseUrl, desktop);
  try {
    await openView(page, "Statistics");
    await page.locator(".stats-tabs").waitFor();
    await page.evaluate(() => document.fonts.ready);
    const outside = requests.filter((address) => {
      const { protocol, hostname } = new URL(address);
      if (protocol === "data:" || protocol === "blob:") return false;
      return !["127.0.0.1", "localhost", "[::1]"].includes(hostname);
    });
    assert.deepEqual(outside, [], "every request stays on the loopback address");
    assert.ok(
      requests.some((address) => address.endsWith(".woff2")),
      "the typefaces come from the page's own files",
    );
    const faces = await page.evaluate(() =>
      [...document.fonts].filter((face) => face.status === "loaded").map((face) => `${face.family.replaceAll('"', "")} ${face.weight}`),
    );
    for (const face of ["DM Sans 400", "DM Sans 700", "Newsreader Variable 200 800"])
      assert.ok(faces.includes(face), `${face} is loaded (${faces.join(", ")})`);
    // The first screen's faces are asked for from the document's head, each once: a preload the stylesheet
    // could not use would fetch the file a second time.
    const fontFetches = await page.evaluate(() =>
      performance
        .getEntriesByType("resource")
        .filter((entry) => entry.name.endsWith(".woff2"))
        .map((entry) => [entry.name.split("/").pop(), entry.initiatorType]),
    );
    const latin = fontFetches.filter(([name]) => /-latin-(?!ext)/.test(name));
    assert.ok(latin.length >= 5, `the Latin faces are fetched (${JSON.stringify(fontFetches)})`);
    assert.ok(
      latin.every(([, initiator]) => initiator === "link"),
      `the Latin faces come from the head's preloads (${JSON.stringify(latin)})`,
    );
    assert.equal(new Set(fontFetches.map(([name]) => name)).size, fontFetches.length, `no face is fetched twice (${JSON.stringify(fontFetches)})`);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

export async function libraryTableKeepsOneLinePerBookWithoutSidewaysScroll({ browser, baseUrl, artifactsDir }) {
  for (const size of [desktop, phone]) {
    const { context, page } = await openReaderPage(browser, baseUrl, { ...size, ...library });
    try {
      await page.locator(".book-card").first().waitFor();
      const firstCard = await box(page.locator(".book-card").first());
      assert.ok(firstCard.top < (await visibleBottom(page)) - 200, `${sizeName(size)}: the first book shows on the first screen (top ${firstCard.top})`);
      await page.screenshot({ path: `${artifactsDir}/library-grid-${sizeName(size)}.png` });

      await page.getByRole("button", { name: "Table", exact: true }).click();
      await page.locator(".library-table tbody tr").first().waitFor();
      await page.screenshot({ path: `${artifactsDir}/library-table-${sizeName(size)}.png` });
      const table = await page.evaluate(() => {
        const rows = [...document.querySelectorAll(".library-table tbody tr")];
        const lineHeight = parseFloat(getComputedStyle(document.querySelector(".library-table td")).lineHeight);
        const wrap = document.querySelector(".library-table-wrap");
        const headers = [...document.querySelectorAll(".library-table thead th")].map((cell) => ({
          name: cell.textContent.trim(),
          width: cell.getBoundingClientRect().width,
        }));
        return {
          lineHeight,
          tallestCellText: Math.max(
            ...rows.flatMap((row) =>
              [...row.cells].map((cell) => {
                const text = document.createRange();
                text.selectNodeContents(cell);
                return text.getBoundingClientRect().height;
              }),
            ),
          ),
          rowsInView: rows.filter((row) => row.getBoundingClientRect().bottom <= window.innerHeight).length,
          sideways: { scroll: wrap.scrollWidth, client: wrap.clientWidth },
          headers,
          arrows: [...document.querySelectorAll(".library-table .sort-indicator")].map((arrow) => arrow.getBoundingClientRect().toJSON()),
        };
      });
      assert.ok(
        table.tallestCellText <= table.lineHeight * 1.5,
        `${sizeName(size)}: every cell is one line (${table.tallestCellText} px, line ${table.lineHeight} px)`,
      );
      assert.ok(table.arrows.length > 0 && table.arrows.every((arrow) => arrow.width >= 10 && arrow.height >= 10), `${sizeName(size)}: every sort arrow shows`);
      await assertNoPageScroll(page, `${sizeName(size)} table`);
      if (size === desktop) {
        assert.ok(table.rowsInView >= 15, `at least 15 rows in view (${table.rowsInView})`);
        assert.ok(table.sideways.scroll <= table.sideways.client, `no sideways scroll (${table.sideways.scroll} > ${table.sideways.client})`);
        const [title, ...others] = table.headers.filter((header) => header.name !== "");
        assert.equal(title.name, "Title");
        assert.ok(
          others.every((header) => header.width < title.width),
          `Title is the widest column: ${JSON.stringify(table.headers)}`,
        );
      }
    } finally {
      await context.close();
    }
  }
}

export async function anEmptyLibraryOffersItsFirstBookOnAPhoneScreen({ browser, baseUrl, artifactsDir }) {
  const { context, page } = await openReaderPage(browser, baseUrl, phone);
  try {
    const add = page.getByRole("button", { name: "Add your first book" });
    const shown = await box(add);
    assert.ok(shown.bottom <= (await visibleBottom(page)), `"Add your first book" is above the bottom bar (bottom ${shown.bottom})`);
    await page.screenshot({ path: `${artifactsDir}/library-empty-${sizeName(phone)}.png` });
  } finally {
    await context.close();
  }
}

export async function importPreviewKeepsItsActionsInViewAndTheUndoNamesWhatItCounts({ browser, baseUrl, artifactsDir }) {
  const csv = { name: "goodreads_library_export.csv", mimeType: "text/csv", buffer: Buffer.from(goodreadsCsv(1500)) };
  for (const size of [phone, desktop]) {
    const { context, page, errors } = await openReaderPage(browser, baseUrl, size);
    try {
      await openView(page, "Tools");
      await page.locator('[data-view="tools"] input[type="file"][accept="text/csv,.csv"]').setInputFiles(csv);
      const dialog = page.getByRole("dialog", { name: "Goodreads import preview" });
      await dialog.waitFor();
      const importButton = dialog.getByRole("button", { name: "Import 1,500 books" });
      const heading = dialog.getByRole("heading", { name: "Goodreads import preview" });
      for (const moment of ["at first", "after scrolling to the last row"]) {
        const [button, title] = [await box(importButton), await box(heading)];
        assert.ok(button.top >= 0 && button.bottom <= size.height, `${sizeName(size)}, ${moment}: Import is in view (${button.top}–${button.bottom})`);
        assert.ok(title.top >= 0 && title.bottom <= size.height, `${sizeName(size)}, ${moment}: the heading is in view`);
        if (moment === "at first") await page.screenshot({ path: `${artifactsDir}/import-preview-${sizeName(size)}.png` });
        await dialog.locator(".preview-row").last().scrollIntoViewIfNeeded();
      }
      assert.equal(await dialog.locator(".preview-row").count(), 300);

      if (size === desktop) {
        await importButton.click();
        await dialog.waitFor({ state: "detached" });
        const summary = new Promise((resolve) => {
          page.on("dialog", (prompt) => {
            if (prompt.type() === "alert") resolve(prompt.message());
            void prompt.accept();
          });
        });
        await page.getByRole("button", { name: "Undo import" }).click();
        assert.match(await summary, /^Import undo finished\.\n\n1,?500 books and 10 shelves removed\n/);
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}

export async function toolsAndCleanupReadWellOnBothSizes({ browser, baseUrl, artifactsDir }) {
  for (const size of [desktop, phone]) {
    const { context, page } = await openReaderPage(browser, baseUrl, { ...size, books: readerBooks(1), shelves: [] });
    try {
      await openView(page, "Tools");
      const backupRow = page.locator(".backup-row").first();
      await backupRow.waitFor();
      assert.match(await backupRow.textContent(), / · 1 book · 0 goals/);
      const label = await box(backupRow.locator("strong"));
      const row = await box(backupRow);
      assert.ok(
        label.width >= row.width * 0.4 && label.height < 30,
        `${sizeName(size)}: the backup label reads on one line (${label.width} of ${row.width}, ${label.height} high)`,
      );
      await assertNoPageScroll(page, `${sizeName(size)} Tools`);
      await page.screenshot({ path: `${artifactsDir}/tools-${sizeName(size)}.png`, fullPage: true });
    } finally {
      await context.close();
    }
  }
  for (const size of [desktop, phone]) {
    const { context, page } = await openReaderPage(browser, baseUrl, { ...size, ...library });
    try {
      await openView(page, "Tools");
      await page.getByRole("button", { name: "Open health & cleanup" }).click();
      await page.locator(".cleanup-modal").waitFor();
      await page.screenshot({ path: `${artifactsDir}/cleanup-health-${sizeName(size)}.png` });
      await page
        .locator(".cleanup-modal")
        .getByRole("tab", { name: /^Metadata/ })
        .or(page.locator(".cleanup-modal").getByRole("button", { name: /^Metadata/ }))
        .first()
        .click();
      const title = page.locator(".cleanup-row .mini-book-row strong").first();
      await title.waitFor();
      const titleBox = await box(title);
      assert.ok(titleBox.width >= 120, `${sizeName(size)}: a metadata row shows its title (${titleBox.width} px wide)`);
      await page.screenshot({ path: `${artifactsDir}/cleanup-metadata-${sizeName(size)}.png` });
    } finally {
      await context.close();
    }
  }
}

export async function cleanupDuplicatesShowEachTitleAndAReadableHeading({ browser, baseUrl, artifactsDir }) {
  // Three books each stored twice: the first two pairs share an ISBN, the third only its title and author.
  const originals = readerBooks(12);
  const copies = [0, 6, 1].map((index) => ({ ...originals[index], id: `copy-${index}`, format: "Hardcover" }));
  for (const size of [desktop, phone]) {
    const { context, page, errors } = await openReaderPage(browser, baseUrl, { ...size, books: [...originals, ...copies], shelves: [] });
    try {
      await openView(page, "Tools");
      await page.getByRole("button", { name: "Open health & cleanup" }).click();
      const cleanup = page.locator(".cleanup-modal");
      await cleanup.getByRole("tab", { name: /^Duplicates/ }).click();
      await cleanup.locator(".duplicate-group").first().waitFor();
      const shown = await cleanup.evaluate((dialog) => ({
        headings: [...dialog.querySelectorAll(".duplicate-group-head > div")].map((head) => head.innerText),
        rows: [...dialog.querySelectorAll(".duplicate-books li")].map((row) => {
          const title = row.querySelector(".mini-book-row strong").getBoundingClientRect();
          const author = row.querySelector(".mini-book-row span").getBoundingClientRect();
          const buttons = [...row.querySelectorAll("button")].map((button) => button.getBoundingClientRect());
          const clear = (text) => buttons.every((button) => button.top >= text.bottom - 1 || button.left >= text.right - 1);
          return { title: title.width, author: author.width, clear: clear(title) && clear(author) };
        }),
      }));
      assert.equal(shown.headings.length, 3, `${sizeName(size)}: three groups`);
      for (const heading of shown.headings)
        assert.match(heading, /confidence\s+Matched by /, `${sizeName(size)}: the heading keeps its parts apart (${JSON.stringify(heading)})`);
      assert.equal(shown.rows.length, 6);
      for (const row of shown.rows) {
        assert.ok(
          row.title >= 150 && row.author >= 150 && row.clear,
          `${sizeName(size)}: a duplicate row shows its title and author on a line of their own (${JSON.stringify(row)})`,
        );
      }
      await assertNoPageScroll(page, `${sizeName(size)} duplicates`);
      await page.screenshot({ path: `${artifactsDir}/cleanup-duplicates-${sizeName(size)}.png` });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}

export async function statisticsKeepsFiguresWholeAndItsTabsMoveByArrowKeys({ browser, baseUrl, artifactsDir }) {
  for (const size of [desktop, phone]) {
    const { context, page, errors } = await openReaderPage(browser, baseUrl, { ...size, ...library });
    try {
      await openView(page, "Statistics");
      const tabs = page.getByRole("tablist", { name: "Statistics categories" });
      await page.locator(".stat-chart canvas").first().waitFor();
      for (const tab of ["Overview", "Reading", "Authors", "Library", "Ratings"]) {
        await tabs.getByRole("tab", { name: tab }).click();
        await page.locator(".stat-chart canvas").first().waitFor();
        const broken = await page.evaluate(() =>
          [...document.querySelectorAll(".metric strong, .metric-value, .stat-tile strong")]
            .filter((value) => /\d/.test(value.textContent))
            .filter(
              (figure) =>
                figure.getClientRects().length > 1 ||
                figure.getBoundingClientRect().height > parseFloat(getComputedStyle(figure).lineHeight) * 1.5 ||
                figure.scrollWidth > figure.clientWidth + 1,
            )
            .map((figure) => figure.textContent),
        );
        assert.deepEqual(broken, [], `${sizeName(size)} ${tab}: every figure (a value with digits; names may wrap) is whole on one line`);
        await assertNoPageScroll(page, `${sizeName(size)} ${tab}`);
        if (tab === "Overview" || tab === "Authors")
          await page.screenshot({ path: `${artifactsDir}/statistics-${tab.toLowerCase()}-${sizeName(size)}.png`, fullPage: true });
      }

      if (size === desktop) {
        await tabs.getByRole("tab", { name: "Overview" }).click();
        await tabs.getByRole("tab", { name: "Overview" }).focus();
        const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim());
        const expectations = [
          ["ArrowRight", "Goals"],
          ["ArrowLeft", "Overview"],
          ["ArrowLeft", "Ratings"],
          ["Home", "Overview"],
          ["End", "Ratings"],
        ];
        for (const [key, tab] of expectations) {
          await page.keyboard.press(key);
          assert.equal(await focused(), tab, `${key} moves to ${tab}`);
          assert.equal(await tabs.getByRole("tab", { name: tab }).getAttribute("aria-selected"), "true", `${key} opens ${tab}`);
        }
        const stops = await tabs.getByRole("tab").evaluateAll((all) => all.filter((tab) => tab.tabIndex === 0).length);
        assert.equal(stops, 1, "the tab bar is one tab stop");
      }
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}

export async function emptyChartsSayWhyInsteadOfDrawingAxes({ browser, baseUrl, artifactsDir }) {
  const { context, page } = await openReaderPage(browser, baseUrl, desktop);
  try {
    await openView(page, "Statistics");
    await page.locator(".chart-panel").first().waitFor();
    const panels = await page
      .locator(".chart-panel")
      .evaluateAll((all) =>
        all.map((panel) => ({ canvas: panel.querySelectorAll("canvas").length, empty: panel.querySelector(".chart-empty")?.textContent ?? "" })),
      );
    assert.ok(panels.length > 0);
    assert.ok(
      panels.every((panel) => panel.canvas === 0 && panel.empty !== ""),
      `every empty chart shows its empty text: ${JSON.stringify(panels)}`,
    );
    await page.screenshot({ path: `${artifactsDir}/statistics-empty-${sizeName(desktop)}.png` });
  } finally {
    await context.close();
  }
}

export async function libraryActionsComeRightAfterTheNavigation({ browser, baseUrl }) {
  const { context, page } = await openReaderPage(browser, baseUrl, { ...desktop, ...library });
  try {
    const stops = [];
    for (let press = 0; press < 14 && !stops.includes("Add book"); press += 1) {
      await page.keyboard.press("Tab");
      stops.push(
        await page.evaluate(() => {
          const focused = document.activeElement;
          if (!focused || focused === document.body) return "";
          return (focused.getAttribute("aria-label") || focused.textContent || "").trim().slice(0, 40);
        }),
      );
    }
    assert.ok(stops.includes("Add book"), `Add book is reached within 14 presses: ${stops.join(" › ")}`);
    const shelfStops = stops.filter((stop) => ["Favourites", "To lend", "Book club", "Signed copies"].some((name) => stop.startsWith(name)));
    assert.ok(shelfStops.length <= 1, `the shelf list is one tab stop: ${stops.join(" › ")}`);
  } finally {
    await context.close();
  }
}
