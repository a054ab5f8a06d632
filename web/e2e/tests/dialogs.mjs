// Dialogs in a real browser: Tab stays inside an open dialog, Escape closes it and the focus goes
// back to the control that opened it.
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";

const focusedInside = (page, selector) => page.evaluate((surface) => document.querySelector(surface)?.contains(document.activeElement) ?? false, selector);

export async function tabStaysInsideAndEscapeGivesTheFocusBack({ browser, baseUrl }) {
  const { context, page, errors } = await openPage(browser, baseUrl);
  try {
    await page.getByRole("button", { name: "Continue without an account" }).last().click();
    const opener = page.locator(".sidebar-shelves").getByRole("button", { name: "Add or manage shelves" });
    // The button stays disabled until the library is read; a focus and Enter before that open nothing.
    await page.locator('.sidebar-shelves button[aria-label="Add or manage shelves"]:not([disabled])').waitFor();
    await opener.focus();
    await page.keyboard.press("Enter");
    await page.locator(".shelf-manager-modal").waitFor();
    assert.ok(await focusedInside(page, ".shelf-manager-modal"), "the focus moved into the dialog");

    // More presses than the dialog has controls, both ways round.
    for (const key of ["Tab", "Shift+Tab"]) {
      for (let press = 1; press <= 25; press += 1) {
        await page.keyboard.press(key);
        assert.ok(await focusedInside(page, ".shelf-manager-modal"), `the focus left the dialog after ${press} × ${key}`);
      }
    }

    await page.keyboard.press("Escape");
    await page.locator(".shelf-manager-modal").waitFor({ state: "detached" });
    assert.ok(await opener.evaluate((button) => button === document.activeElement), "the focus went back to the opener");
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}
