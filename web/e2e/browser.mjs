// Starts Debian's chromium headless through playwright-core, with a fresh profile per launch.
import { chromium } from "playwright-core";

export async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/** A fresh window-sized context on the page, collecting the page's uncaught errors. */
export async function openPage(browser, address) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (error) => errors.push(error));
  await page.goto(address);
  return { context, page, errors };
}

/** Adds a book through the editor and waits for it to show. */
export async function addBook(page, title, author) {
  await page.getByRole("button", { name: "Add book", exact: true }).first().click();
  await page.getByLabel("Title", { exact: true }).fill(title);
  await page.getByLabel("Primary author", { exact: true }).fill(author);
  await page.getByRole("button", { name: "Save book" }).click();
  await page.getByText(title).first().waitFor();
}
