// A library that holds records no door would let in today (an earlier version or a hand-edited store left
// them): the page still opens, a view that cannot draw one shows its failure text with the rest of the
// page in reach, and Tools restores a backup whose records are just as broken, read through the door.
import assert from "node:assert/strict";
import { openReaderPage, readerBooks } from "../readerLibrary.mjs";

const stamp = "2024-01-01T00:00:00.000Z";
const broken = { toString: 5 };

const brokenBook = {
  id: "broken",
  title: "Broken Record",
  author: "Someone",
  additionalAuthors: [],
  shelfIds: [],
  tags: [],
  readDates: [],
  status: "__proto__",
  series: "Saga",
  seriesVolume: "1",
  seriesMetadata: { provider: "hardcover", id: "s", name: "Saga", books: [{ providerId: broken, title: { a: 1 }, position: broken }] },
  readingSessions: [{ id: broken, finishedAt: "2024-01-01", createdAt: stamp, updatedAt: stamp }],
  loans: [{ id: "l1", borrower: broken, loanedAt: "2024-01-02", createdAt: stamp, updatedAt: stamp }],
  createdAt: stamp,
  updatedAt: stamp,
};

const backupText = JSON.stringify({
  format: "leafmark-backup",
  backupVersion: 1,
  createdAt: stamp,
  books: [
    { ...brokenBook, id: "restored", title: "Restored Record", status: "constructor" },
    { ...brokenBook, id: "restored", title: "Second of the same id" },
  ],
  shelves: [],
  goals: [{ id: "g1", name: "Read", metric: "__proto__", target: 5, startDate: "2024-01-01", endDate: "2024-12-31", createdAt: stamp, updatedAt: stamp }],
});

const openView = (page, label) => page.locator(".primary-nav button", { hasText: label }).click();

export async function aLibraryWithBrokenRecordsOpensAndToolsRestoresABackup({ browser, baseUrl }) {
  const { context, page, errors } = await openReaderPage(browser, baseUrl, { width: 1280, height: 820, books: [brokenBook, ...readerBooks(3)] });
  try {
    await page.getByText("Broken Record").first().waitFor();
    await page.getByRole("button", { name: "Table" }).click();
    await page.getByText("Broken Record").first().click();
    await page.getByRole("dialog").waitFor();
    await page
      .getByRole("dialog")
      .getByRole("button", { name: /Close|Back to library/ })
      .first()
      .click();

    // Whatever a view cannot draw, the sidebar stays, and so does the way to Tools.
    await openView(page, "Statistics");
    await page.locator(".stats-tabs, .part-failure").first().waitFor();
    if (await page.locator(".stats-tabs").count()) {
      await page.locator(".stats-tabs").getByText("Series").click();
      await page.locator("#statistics-tab-panel, .part-failure").first().waitFor();
    }
    await openView(page, "Tools");
    await page.locator('[data-view="tools"]').waitFor();

    page.once("dialog", (dialog) => dialog.accept());
    await page
      .locator("label", { hasText: "Restore from file" })
      .locator('input[type="file"]')
      .setInputFiles({
        name: "leafmark-backup.json",
        mimeType: "application/json",
        buffer: Buffer.from(backupText),
      });
    await openView(page, "Library");
    await page.getByText("Restored Record").first().waitFor();
    assert.equal(await page.getByText("Broken Record").count(), 0, "the restore replaced the library");
    assert.equal(await page.getByText("Second of the same id").count(), 0, "the first record of an id is kept");

    await openView(page, "Statistics");
    await page.locator(".stats-tabs").getByText("Series").click();
    await page.locator("#statistics-tab-panel").waitFor();
    await page.locator(".stats-tabs").getByText("Goals").click();
    await page.getByText("Books read").first().waitFor();
    assert.equal(await page.locator(".part-failure").count(), 0, "the restored records draw in every view");

    await page.reload();
    await page.getByText("Restored Record").first().waitFor();
    assert.deepEqual(errors.map(String), []);
  } finally {
    await context.close();
  }
}
