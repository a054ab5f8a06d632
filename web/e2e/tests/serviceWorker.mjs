// The installed web app's service worker: after one load the page boots offline at any address of the
// origin, and calls to the account server are never answered by the worker.
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";
import { openPage } from "../browser.mjs";
import { startStaticServer } from "../staticServer.mjs";

const shellCache = `leafmark-shell-v${JSON.parse(readFileSync(new URL("../../../config/app.json", import.meta.url), "utf8")).version}`;

/** Resolves once the service worker registered at boot controls the page. */
function controlledByWorker(page) {
  return page.evaluate(async () => {
    await navigator.serviceWorker.ready;
    if (navigator.serviceWorker.controller) return;
    await new Promise((resolve) => navigator.serviceWorker.addEventListener("controllerchange", resolve, { once: true }));
  });
}

export async function cachedShellBootsOfflineAndApiCallsPassTheWorker({ browser, baseUrl, artifactsDir }) {
  const { context, page, errors } = await openPage(browser, baseUrl);
  try {
    await page.getByText("Local library").waitFor();
    await controlledByWorker(page);
    assert.deepEqual(await page.evaluate(() => caches.keys()), [shellCache]);

    await context.setOffline(true);
    const offline = await page.goto(`${baseUrl}/statistics/2024?opened=offline`);
    assert.equal(offline?.fromServiceWorker(), true);
    await page.getByText("Local library").waitFor();
    await page.screenshot({ path: `${artifactsDir}/service-worker-offline.png` });

    const apiAnswers = await page.evaluate(
      (paths) =>
        Promise.all(
          paths.map((path) =>
            fetch(path).then(
              (response) => response.status,
              () => "network error",
            ),
          ),
        ),
      ["/api/v1/", "/leafmark/api/v1/auth/me", "/api/v1/sync"],
    );
    assert.deepEqual(apiAnswers, ["network error", "network error", "network error"]);
    await assert.rejects(page.goto(`${baseUrl}/api/v1/`));
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
  }
}

export async function aReturningNavigationIsAskedOfTheNetworkWhileTheStoppedWorkerStarts({ browser }) {
  const server = await startStaticServer();
  const { context, page, errors } = await openPage(browser, server.url);
  try {
    await page.getByText("Local library").waitFor();
    await controlledByWorker(page);
    // As the browser does once a reader has been away a while.
    const session = await context.newCDPSession(page);
    await session.send("ServiceWorker.enable");
    await session.send("ServiceWorker.stopAllWorkers");
    const askedBefore = server.requests.length;

    const answer = await page.goto(`${server.url}/`);
    assert.equal(answer?.fromServiceWorker(), true);
    const pageRequests = server.requests.slice(askedBefore).filter((request) => request.path === "/");
    assert.deepEqual(
      pageRequests.map((request) => request.headers["service-worker-navigation-preload"]),
      ["true"],
    );
    await page.getByText("Local library").waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
}

/** The cached copy of `path` as the page's worker stored it: its body's tail and its "date" header. */
function cachedCopy(page, path) {
  return page.evaluate(
    async ({ cacheName, path }) => {
      const stored = await (await caches.open(cacheName)).match(path);
      return stored && { tail: (await stored.text()).slice(-20), date: stored.headers.get("date") };
    },
    { cacheName: shellCache, path },
  );
}

export async function aRefreshedAssetReplacesItsCopyOnlyWhenItsBytesChanged({ browser }) {
  const html = readFileSync(new URL("../../dist/index.html", import.meta.url), "utf8");
  const entryPath = /<script type="module"[^>]*src="([^"]+)"/.exec(html)[1];
  const stylePath = /<link rel="stylesheet"[^>]*href="([^"]+)"/.exec(html)[1];
  const entryBody = readFileSync(new URL(`../../dist${entryPath}`, import.meta.url), "utf8");
  const entry = { contentType: "text/javascript", body: entryBody };
  const server = await startStaticServer({ [entryPath]: entry });
  const { context, page, errors } = await openPage(browser, server.url);
  try {
    await page.getByText("Local library").waitFor();
    await controlledByWorker(page);
    const styleAtInstall = await cachedCopy(page, stylePath);
    assert.ok(styleAtInstall?.date);

    // A release under the same address; the stored dates move on by a second at least.
    entry.body = `${entryBody}\n// changed\n`;
    await new Promise((resolve) => setTimeout(resolve, 1_100));
    const askedBefore = server.requests.length;
    await page.reload();
    await page.getByText("Local library").waitFor();
    const changedBy = Date.now() + 10_000;
    while (!(await cachedCopy(page, entryPath))?.tail.endsWith("// changed\n")) {
      assert.ok(Date.now() < changedBy, "the changed script did not replace its stored copy");
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    const refreshed = server.requests.slice(askedBefore).map((request) => request.path);
    assert.ok(refreshed.includes(stylePath), "the stylesheet was asked of the network again");
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await cachedCopy(page, stylePath), styleAtInstall);
    assert.deepEqual(errors, []);
  } finally {
    await context.close();
    await server.close();
  }
}
