// @vitest-environment jsdom
import { setAuthToken, updateRequiredEventName, type UpdateRequiredDetail } from "./apiClient";
import { checkServerVersion, compareVersions, parseVersion } from "./apiVersion";
import { placePageAt, useStandInServer } from "../../test/standInServer.vitest";
import type { ScriptedAnswer } from "../../test/standInServer.mjs";

const context = useStandInServer();

function watchUpdateEvents(): UpdateRequiredDetail[] {
  const seen: UpdateRequiredDetail[] = [];
  const listener = (event: Event) => seen.push((event as CustomEvent<UpdateRequiredDetail>).detail);
  window.addEventListener(updateRequiredEventName, listener);
  onTestFinished(() => window.removeEventListener(updateRequiredEventName, listener));
  return seen;
}

test.each([
  ["1.0", [0, 0, 0]],
  ["v1.0.3", [0, 0, 0]],
  ["1.0.3-beta", [1, 0, 3]],
  ["1.0.3.4", [1, 0, 3]],
  [" 1.2.3 ", [1, 2, 3]],
  ["", [0, 0, 0]],
  ["10.20.30", [10, 20, 30]],
])("parseVersion(%j)", (text, parts) => {
  expect(parseVersion(text)).toEqual(parts);
});

test.each([
  ["1.0.3", "1.0.4", -1],
  ["1.2.0", "1.0.9", 2],
  ["2.0.0", "1.9.9", 1],
  ["1.0.3-beta", "1.0.3", 0],
  ["1.0", "0.0.0", 0],
])("compareVersions(%j, %j) is %d", (first, second, result) => {
  expect(compareVersions(first, second)).toBe(result);
});

describe("checkServerVersion with client 1.0.3", () => {
  test.each([
    ["a newer app version asks for it although the minimum is met", { minimumClientVersion: "1.0.3", appVersion: "1.0.4" }, [{ serverVersion: "1.0.4" }]],
    ["a higher minimum without an app version asks with none", { minimumClientVersion: "1.1.0", appVersion: undefined }, [{}]],
    ["the same versions ask for nothing", { minimumClientVersion: "1.0.3", appVersion: "1.0.3" }, []],
    ["a two-part app version reads as 0.0.0", { minimumClientVersion: undefined, appVersion: "1.0" }, []],
    ["a pre-release suffix equals its version", { minimumClientVersion: "1.0.3-rc.1", appVersion: "1.0.3-beta" }, []],
    ["empty texts ask for nothing", { minimumClientVersion: "", appVersion: "" }, []],
  ])("%s", async (_rule, versions, events) => {
    const seen = watchUpdateEvents();
    context.server.setVersions(versions);
    const answer = await checkServerVersion();
    expect(answer).toEqual(JSON.parse(JSON.stringify(versions)));
    expect(seen).toEqual(events);
  });

  test("probes the base address itself, uncached, with the client version and no token", async () => {
    setAuthToken("token-1");
    await checkServerVersion();
    const [probe] = context.server.requests;
    expect(probe).toMatchObject({ method: "GET", path: "", search: "" });
    expect(probe.headers).toMatchObject({ "x-leafmark-client-version": "1.0.3", "cache-control": "no-cache" });
    expect(probe.headers.authorization).toBeUndefined();
  });

  const failures: Array<[string, ScriptedAnswer]> = [
    ["a 426", { status: 426, body: { serverVersion: "9.0.0" } }],
    ["a 500", { status: 500, body: { appVersion: "9.0.0" } }],
    ["a page that is not JSON", { status: 200, raw: "<html></html>", headers: { "content-type": "text/html" } }],
    ["JSON null", { status: 200, body: null }],
    ["a version that is not text", { status: 200, body: { minimumClientVersion: 2, appVersion: "9.0.0" } }],
    ["a dropped connection", { dropConnection: true }],
  ];
  test.each(failures)("%s gives none and raises nothing", async (_case, answer) => {
    const seen = watchUpdateEvents();
    context.server.answerNext("", answer);
    await expect(checkServerVersion()).resolves.toBeUndefined();
    expect(seen).toEqual([]);
  });

  test("an unreachable server gives none", async () => {
    placePageAt("http://127.0.0.1:9/");
    await expect(checkServerVersion()).resolves.toBeUndefined();
  });
});
