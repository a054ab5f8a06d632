// The book editor in a real browser: renaming a series keeps the volume the reader sees, through the
// save, the card and a second opening of the editor; the number boxes refuse text they cannot read.
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";
import { openReaderPage } from "../readerLibrary.mjs";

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

/** Types into a box as a reader does, replacing what it held. */
async function retype(box, text) {
  await box.click();
  await box.press("ControlOrMeta+a");
  await box.press("Backspace");
  await box.pressSequentially(text);
}

export async function numberBoxesRefuseTextTheyCannotReadAndKeepIt({ browser, baseUrl, artifactsDir }) {
  const stamp = "2024-01-01T00:00:00.000Z";
  const dune = {
    id: "dune",
    title: "Dune",
    author: "Frank Herbert",
    additionalAuthors: [],
    status: "read",
    owned: true,
    pages: 412,
    publicationYear: 1965,
    shelfIds: [],
    tags: [],
    readDates: [],
    createdAt: stamp,
    updatedAt: stamp,
  };
  for (const size of [
    { width: 1280, height: 820 },
    { width: 390, height: 844 },
  ]) {
    const { context, page, errors } = await openReaderPage(browser, baseUrl, { ...size, books: [dune] });
    const where = `${size.width}×${size.height}`;
    try {
      const editor = page.getByRole("dialog", { name: "Dune" });
      const pages = editor.getByLabel("Pages", { exact: true });
      const year = editor.getByLabel("Publication year", { exact: true });
      const openEditor = async () => {
        await page.getByRole("button", { name: "Book actions" }).first().click();
        await page.getByRole("menuitem", { name: "Edit" }).click();
        await editor.waitFor();
      };
      /** The message the box names as its description, and whether that message sits in the box's own field. */
      const messageOf = (box) =>
        box.evaluate((input) => {
          const message = (input.getAttribute("aria-describedby") ?? "")
            .split(" ")
            .map((id) => document.getElementById(id))
            .find((node) => node?.getAttribute("role") === "alert");
          return {
            text: message?.textContent ?? "",
            beside: message !== undefined && input.closest(".field").contains(message),
            invalid: input.getAttribute("aria-invalid"),
          };
        });

      await openEditor();
      for (const [box, text, message] of [
        [pages, "2e", "Pages must be a whole number"],
        [pages, "320 pages", "Pages must be a whole number"],
        [pages, "-", "Pages must be a whole number"],
        [year, "19-69", "Publication year must be a whole number"],
      ]) {
        await retype(box, text);
        await editor.getByRole("button", { name: "Save book" }).click();
        await Promise.race([editor.getByRole("alert").waitFor(), editor.waitFor({ state: "hidden" })]);
        assert.ok(await editor.isVisible(), `${where}: the editor stays open after “${text}”`);
        assert.equal(await box.inputValue(), text, `${where}: the box keeps “${text}”`);
        const shown = await messageOf(box);
        assert.ok(
          shown.text.includes(message) && shown.beside && shown.invalid === "true",
          `${where}: “${text}” is refused beside its box (${JSON.stringify(shown)})`,
        );
        if (text === "320 pages") await page.screenshot({ path: `${artifactsDir}/book-editor-number-refused-${size.width}x${size.height}.png` });
        await retype(box, box === pages ? "412" : "1965");
      }
      await editor.getByRole("button", { name: "Cancel" }).click();

      // Nothing was stored while refused; a plain number with blanks around it is read.
      await openEditor();
      assert.equal(await pages.inputValue(), "412", `${where}: the stored page count is kept`);
      await retype(pages, " 320 ");
      await editor.getByRole("button", { name: "Save book" }).click();
      await editor.waitFor({ state: "hidden" });
      await openEditor();
      assert.equal(await pages.inputValue(), "320", `${where}: “ 320 ” is saved as 320`);
      assert.equal(await year.inputValue(), "1965", `${where}: the year is kept`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}
