// The page boots as a web app, navigates, and keeps a saved book across a reload (IndexedDB).
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";

export async function bootsNavigatesAndKeepsABookAcrossReload({ browser, baseUrl, artifactsDir }) {
  const { context, page, errors } = await openPage(browser, baseUrl);
  try {
    await page.getByText("Local library").waitFor();
    await page.getByText("Stored in this browser").waitFor();
    await page.getByRole("button", { name: "Continue without an account" }).last().click();

    await page.locator(".primary-nav").getByText("Tools").click();
    await page.locator('[data-view="tools"]').waitFor();
    await page.locator(".primary-nav").getByText("Library").click();

    await page.getByRole("button", { name: "Add book", exact: true }).first().click();
    await page.getByLabel("Title", { exact: true }).fill("The Left Hand of Darkness");
    await page.getByLabel("Primary author", { exact: true }).fill("Ursula K. Le Guin");
    await page.getByRole("button", { name: "Save book" }).click();
    await page.getByText("The Left Hand of Darkness").waitFor();

    await page.reload();
    await page.getByText("The Left Hand of Darkness").waitFor();
    await page.screenshot({ path: `${artifactsDir}/frame-library.png` });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}
