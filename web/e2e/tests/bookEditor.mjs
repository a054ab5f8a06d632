// The book editor in a real browser: renaming a series keeps the volume the reader sees, through the
// save, the card and a second opening of the editor.
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";

export async function renamingASeriesKeepsTheVolumeShown({ browser, baseUrl, artifactsDir }) {
  const { context, page, errors } = await openPage(browser, baseUrl);
  try {
    await page.getByText("Stored in this browser").waitFor();
    await page.getByRole("button", { name: "Continue without an account" }).last().click();

    await page.getByRole("button", { name: "Add book", exact: true }).first().click();
    await page.getByLabel("Title", { exact: true }).fill("Leviathan Wakes");
    await page.getByLabel("Primary author", { exact: true }).fill("James S. A. Corey");
    await page.getByLabel("Series", { exact: true }).fill("Expanse");
    await page.getByLabel("Volume", { exact: true }).fill("1");
    await page.getByRole("button", { name: "Save book" }).click();
    await page.getByText("Expanse · #1").waitFor();

    await page.getByRole("button", { name: "Book actions" }).click();
    await page.getByRole("menuitem", { name: "Edit" }).click();
    await page.getByLabel("Series", { exact: true }).fill("The Expanse");
    assert.equal(await page.getByLabel("Volume", { exact: true }).inputValue(), "1");
    await page.getByRole("button", { name: "Save book" }).click();
    await page.getByText("The Expanse · #1").waitFor();

    await page.reload();
    await page.getByRole("button", { name: "Book actions" }).click();
    await page.getByRole("menuitem", { name: "Edit" }).click();
    assert.equal(await page.getByLabel("Series", { exact: true }).inputValue(), "The Expanse");
    assert.equal(await page.getByLabel("Volume", { exact: true }).inputValue(), "1");
    await page.screenshot({ path: `${artifactsDir}/book-editor-series-rename.png` });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}
