// The library's menus by keyboard and pointer, at 1280 × 820 and 390 × 844: the card's "Book actions" menu and
// the table's column picker take the focus in when they open, move it with the arrow keys, close on Escape
// giving the focus back to their button, and close on a press elsewhere.
import assert from "node:assert/strict";
import { openReaderPage, readerBooks } from "../readerLibrary.mjs";

const sizes = [
  { width: 1280, height: 820 },
  { width: 390, height: 844 },
];

/** The accessible name (label, else text) of the focused element, and whether it is inside `selector`. */
const focused = (page, selector) =>
  page.evaluate((within) => {
    const element = document.activeElement;
    const name = element?.getAttribute("aria-label") ?? element?.closest("label")?.textContent ?? element?.textContent ?? "";
    return { name: name.trim(), inside: element?.closest(within) !== null };
  }, selector);

export async function bookActionsMenuFollowsTheMenuPattern({ browser, baseUrl }) {
  for (const size of sizes) {
    const where = `${size.width}×${size.height}`;
    const { context, page, errors } = await openReaderPage(browser, baseUrl, { ...size, books: readerBooks(4) });
    try {
      const trigger = page.getByRole("button", { name: "Book actions" }).first();
      const menu = page.getByRole("menu");
      await trigger.focus();
      await page.keyboard.press("Enter");
      await menu.waitFor();
      assert.equal(await trigger.getAttribute("aria-expanded"), "true", `${where}: the button says the menu is open`);
      assert.equal(await trigger.getAttribute("aria-haspopup"), "menu", `${where}: the button says it opens a menu`);
      const steps = [
        [null, "View details"],
        ["ArrowDown", "Edit"],
        ["ArrowDown", "Delete"],
        ["ArrowDown", "View details"],
        ["ArrowUp", "Delete"],
        ["Home", "View details"],
        ["End", "Delete"],
      ];
      for (const [key, name] of steps) {
        if (key) await page.keyboard.press(key);
        assert.deepEqual(await focused(page, '[role="menu"]'), { name, inside: true }, `${where}: after ${key ?? "opening"} the focus is on “${name}”`);
      }
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "hidden" });
      assert.deepEqual(await focused(page, ".card-actions"), { name: "Book actions", inside: true }, `${where}: Escape gives the focus back to the button`);
      assert.equal(await trigger.getAttribute("aria-expanded"), "false");

      // ArrowDown on the button opens the menu too; Enter on an item acts and closes it.
      await page.keyboard.press("ArrowDown");
      await menu.waitFor();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await page.getByRole("dialog").first().waitFor();
      assert.equal(await menu.count(), 0, `${where}: choosing an item closes the menu`);
      await page.keyboard.press("Escape");
      await page.getByRole("dialog").first().waitFor({ state: "hidden" });

      await trigger.click();
      await menu.waitFor();
      await page.locator(".page-header h1, .page-title, h1").first().click();
      await menu.waitFor({ state: "hidden" });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}

export async function columnPickerClosesOnEscapeAndOnAPressElsewhere({ browser, baseUrl }) {
  for (const size of sizes) {
    const where = `${size.width}×${size.height}`;
    const { context, page, errors } = await openReaderPage(browser, baseUrl, { ...size, books: readerBooks(4) });
    try {
      await page.getByRole("button", { name: "Table", exact: true }).click();
      const trigger = page.getByRole("button", { name: "Hide / Show columns" });
      const panel = page.locator(".column-picker-panel");
      await trigger.focus();
      await page.keyboard.press("Enter");
      await panel.waitFor();
      const first = await focused(page, ".column-picker-panel");
      assert.deepEqual(first, { name: "Show all", inside: true }, `${where}: opening moves the focus into the panel`);
      await page.keyboard.press("ArrowDown");
      const second = await focused(page, ".column-picker-panel");
      assert.ok(second.inside && second.name !== "Show all", `${where}: ArrowDown moves to the next control (${JSON.stringify(second)})`);
      await page.keyboard.press("ArrowUp");
      assert.deepEqual(await focused(page, ".column-picker-panel"), first, `${where}: ArrowUp moves back`);
      await page.keyboard.press("Escape");
      await panel.waitFor({ state: "hidden" });
      assert.deepEqual(
        await focused(page, ".column-picker"),
        { name: "Hide / Show columns", inside: true },
        `${where}: Escape gives the focus back to the button`,
      );

      await trigger.click();
      await panel.waitFor();
      // A box ticked with the pointer leaves the panel open.
      await panel.locator("label").nth(2).click();
      assert.ok(await panel.isVisible(), `${where}: a press inside the panel keeps it open`);
      await page.locator(".library-table").click({ position: { x: 5, y: 5 } });
      await panel.waitFor({ state: "hidden" });
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  }
}
