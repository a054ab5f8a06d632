// The account and sync flows in Chromium against the stand-in account server, which also serves the
// built page (so the page's account server is its own origin): register, verify by the e-mail link,
// the first pass, a second browser signs in and pulls the library, an edit on one shows on the other,
// sign-out, and deleting the cloud copy.
import assert from "node:assert/strict";
import { fileURLToPath } from "node:url";
import { startStandInServer } from "../../test/standInServer.mjs";
import { addBook } from "../browser.mjs";

const distDir = fileURLToPath(new URL("../../dist/", import.meta.url));
const email = "reader@example.test";
const password = "correct horse battery";

async function openBrowserPage(browser, address, errors) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 820 } });
  const page = await context.newPage();
  page.on("pageerror", (error) => errors.push(error));
  // The account flows ask before destructive steps; the reader agrees.
  page.on("dialog", (dialog) => void dialog.accept());
  await page.goto(address);
  return { context, page };
}

const nav = (page, name) => page.locator(".primary-nav").getByText(name, { exact: true }).click();

export async function registerVerifySyncAcrossBrowsersSignOutAndDeleteTheCloudCopy({ browser, artifactsDir }) {
  const server = await startStandInServer({ staticRoot: distDir });
  const errors = [];
  const opened = [];
  try {
    // First browser: a book made before any account, then registration.
    const first = await openBrowserPage(browser, `${server.url}/`, errors);
    opened.push(first.context);
    await first.page.getByRole("button", { name: "Continue without an account" }).last().click();
    await addBook(first.page, "The Dispossessed", "Ursula K. Le Guin");
    await nav(first.page, "Account");
    await first.page.getByRole("tab", { name: "Create account" }).click();
    await first.page.getByLabel("Display name").fill("Reader");
    await first.page.getByLabel("Email").fill(email);
    await first.page.getByLabel("Password", { exact: true }).fill(password);
    await first.page.getByLabel("Confirm password").fill(password);
    await first.page.locator("form").getByRole("button", { name: "Create account" }).click();
    await first.page.getByText("Account created. Check your email for the verification link before using cloud sync.").waitFor();

    // The link from the verification e-mail; the verified account's first pass pushes the book.
    const [verification] = server.mailTo(email, "verify");
    assert.ok(verification, "a verification e-mail was sent");
    await first.page.goto(`${server.url}/?verify=${encodeURIComponent(verification)}`);
    await first.page.getByText("Email verified. Cloud synchronization is now enabled for this account.").waitFor();
    await first.page.getByText(/^Last synchronized /).waitFor();
    const accountId = server.store.accountByEmail(email).id;
    assert.deepEqual(
      server.store
        .cloudRecords(accountId)
        .map((change) => change.book?.title)
        .filter(Boolean),
      ["The Dispossessed"],
    );

    // Second browser: signing in pulls the library.
    const second = await openBrowserPage(browser, `${server.url}/`, errors);
    opened.push(second.context);
    await second.page.getByRole("button", { name: "Sign in", exact: true }).last().click();
    await second.page.getByLabel("Email").fill(email);
    await second.page.getByLabel("Password", { exact: true }).fill(password);
    await second.page.locator("form").getByRole("button", { name: "Sign in" }).click();
    await second.page.getByText(/^Last synchronized /).waitFor();
    await nav(second.page, "Library");
    await second.page.getByText("The Dispossessed").first().waitFor();

    // An edit on the second browser is pushed by the pass after the save, and shows on the first after "Sync now".
    await second.page.getByRole("button", { name: "Book actions" }).first().click();
    await second.page.getByRole("menuitem", { name: "Edit" }).click();
    await second.page.getByLabel("Title", { exact: true }).fill("The Dispossessed: An Ambiguous Utopia");
    await second.page.getByRole("button", { name: "Save book" }).click();
    await second.page.getByText("The Dispossessed: An Ambiguous Utopia").first().waitFor();
    await waitUntil(() => server.store.cloudRecords(accountId).some((change) => change.book?.title === "The Dispossessed: An Ambiguous Utopia"));
    await first.page.getByRole("button", { name: "Sync now" }).click();
    await first.page.getByRole("button", { name: "Sync now" }).waitFor();
    await nav(first.page, "Library");
    await first.page.getByText("The Dispossessed: An Ambiguous Utopia").first().waitFor();

    // Sign-out in a browser library: a last pass, then the browser's copy is cleared.
    await nav(first.page, "Account");
    await first.page.getByRole("button", { name: "Sign out" }).click();
    await first.page.getByRole("tab", { name: "Sign in" }).waitFor();
    await nav(first.page, "Library");
    assert.equal(await first.page.getByText("The Dispossessed: An Ambiguous Utopia").count(), 0, "the signed-out browser keeps no copy");

    // Deleting the cloud copy from the second browser signs it out and empties both copies.
    await nav(second.page, "Account");
    await second.page.getByRole("button", { name: "Delete cloud copy & disconnect" }).click();
    await second.page.getByRole("tab", { name: "Sign in" }).waitFor();
    assert.deepEqual(server.store.cloudRecords(accountId), []);
    await nav(second.page, "Library");
    assert.equal(await second.page.getByText("The Dispossessed: An Ambiguous Utopia").count(), 0, "the browser copy is cleared");
    await second.page.screenshot({ path: `${artifactsDir}/account-sync.png` });
    assert.deepEqual(errors, []);
  } finally {
    for (const context of opened) await context.close();
    await server.close();
  }
}

/** Polls a condition of the stand-in's memory (the page's pass runs in the background). */
async function waitUntil(condition, limitMs = 15_000) {
  const started = Date.now();
  while (!condition()) {
    if (Date.now() - started > limitMs) throw new Error("The stand-in never reached the expected state.");
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}
