// The catalogue lookup inside the book editor, in Chromium against the stand-in account server that
// also serves the built page: Enter searches without saving, and a chosen result fills only blanks.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { startStandInServer } from "../../test/standInServer.mjs";

const distDir = fileURLToPath(new URL("../../dist/", import.meta.url));

export async function lookupFillsBlankFieldsInTheEditor({ browser, artifactsDir }) {
  const server = await startStandInServer({ staticRoot: distDir });
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  try {
    await page.goto(`${server.url}/`);
    await page.getByRole("button", { name: "Continue without an account" }).last().click();
    await page.getByRole("button", { name: "Add book", exact: true }).first().click();

    await page.getByLabel("Primary author", { exact: true }).fill("Susanna Clarke");
    await page.getByLabel("Title", { exact: true }).fill("Piranesi");
    await page.getByLabel("Publication year", { exact: true }).fill("2021");
    const query = page.getByLabel("Catalog search");
    await query.fill("piranesi");
    await query.press("Enter");
    const result = page.getByRole("button", { name: /Piranesi/ });
    await result.waitFor();
    assert.equal(await page.getByRole("button", { name: "Save book" }).count(), 1, "the editor stays open");

    await result.click();
    await page.waitForFunction(() => document.querySelector("textarea")?.value.includes("endless halls"));
    assert.equal(await page.getByLabel("ISBN", { exact: true }).inputValue(), "9781635575637");
    assert.equal(await page.getByLabel("Publication year", { exact: true }).inputValue(), "2021");
    assert.equal(await page.getByLabel("Genre", { exact: true }).inputValue(), "Fantasy");
    await page.screenshot({ path: `${artifactsDir}/catalog-lookup.png` });
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
}
