// The page's start depends on nothing outside its own origin: with every other address failing at once, or
// never answering, a returning reader's library still paints and nothing outside was asked for before it.
import assert from "node:assert/strict";
import { readerBooks, readerShelves, seedLibrary } from "../readerLibrary.mjs";

const outsideAnswers = [
  ["failing", (route) => route.abort("connectionrefused")],
  ["never answering", () => undefined],
];

export async function libraryPaintsWithEveryOutsideAddressFailingOrHanging({ browser, baseUrl }) {
  const origin = new URL(baseUrl).origin;
  for (const [label, answer] of outsideAnswers) {
    const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
    const outside = [];
    await context.route(
      (url) => url.protocol.startsWith("http") && url.origin !== origin,
      (route) => {
        outside.push(route.request().url());
        return answer(route);
      },
    );
    try {
      const page = await context.newPage();
      try {
        await page.goto(baseUrl, { waitUntil: "commit" });
        await page.getByRole("button", { name: "Continue without an account" }).last().click({ timeout: 20_000 });
        await seedLibrary(page, { books: readerBooks(50), shelves: readerShelves() });
        await page.reload({ waitUntil: "commit" });
        await page.locator(".book-card").first().waitFor({ timeout: 20_000 });
      } catch (error) {
        throw new Error(`outside addresses ${label}: the library did not show (asked outside for ${JSON.stringify(outside)})`, { cause: error });
      }
      assert.deepEqual(outside, [], `outside addresses ${label}: asked for before the library showed`);
    } finally {
      await context.close();
    }
  }
}
