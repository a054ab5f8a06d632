// Browser end-to-end tests: the built page as a web app in chromium, driven through playwright-core.
// Each file under e2e/tests exports named async test functions taking { browser, baseUrl }.
// `node e2e/run.mjs NAME` runs only the files whose name contains NAME.
import { readdir } from "node:fs/promises";
import { mkdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { launchBrowser } from "./browser.mjs";
import { startStaticServer } from "./staticServer.mjs";

const testsDir = fileURLToPath(new URL("./tests/", import.meta.url));
export const artifactsDir = fileURLToPath(new URL("../../test-artifacts/browser/", import.meta.url));
mkdirSync(artifactsDir, { recursive: true });

const onlyFiles = process.argv[2] ?? "";
const perTestLimitMs = 180_000;
const withinLimit = (name, promise) =>
  Promise.race([
    promise,
    new Promise((_, reject) => setTimeout(() => reject(new Error(`${name} did not finish within ${perTestLimitMs / 1000} s`)), perTestLimitMs).unref()),
  ]);

const server = await startStaticServer();
const browser = await launchBrowser();
let passed = 0;
const failures = [];
try {
  for (const file of (await readdir(testsDir)).filter((name) => name.endsWith(".mjs") && name.includes(onlyFiles)).sort()) {
    const module = await import(new URL(`./tests/${file}`, import.meta.url));
    for (const [name, run] of Object.entries(module)) {
      const started = Date.now();
      try {
        await withinLimit(name, run({ browser, baseUrl: server.url, artifactsDir }));
        passed += 1;
        console.log(`  ✓ ${file} › ${name} (${Date.now() - started} ms)`);
      } catch (error) {
        failures.push(`${file} › ${name}`);
        console.log(`  ✗ ${file} › ${name}\n    ${error?.stack ?? error}`);
      }
    }
  }
} finally {
  await browser.close();
  await server.close();
}
console.log(`Browser tests: ${passed} passed, ${failures.length} failed`);
if (failures.length > 0) process.exit(1);
