// The stand-in account server's own promises to the page: CORS for the desktop host and loopback
// pages, and the built page served beside the API.
import { APP_VERSION } from "../records/version";
import { mkdtemp, mkdir, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startStandInServer, type StandInServer } from "../../test/standInServer.mjs";

let server: StandInServer;
let page: string;

beforeAll(async () => {
  page = await mkdtemp(join(tmpdir(), "leafmark-page-"));
  await mkdir(join(page, "assets"));
  await writeFile(join(page, "index.html"), "<!doctype html><title>Leafmark</title>");
  await writeFile(join(page, "assets", "main.js"), "export {};");
  server = await startStandInServer({ staticRoot: page });
});
afterAll(() => server.close());

describe("CORS", () => {
  test.each([
    ["the desktop host", "leafmark://app", true],
    ["a loopback page", "http://127.0.0.1:5173", true],
    ["a localhost page", "http://localhost:4173", true],
    ["another site", "https://elsewhere.example", false],
    ["a look-alike host", "http://127.0.0.1.elsewhere.example", false],
  ])("a preflight from %s", async (_who, origin, allowed) => {
    const response = await fetch(`${server.apiBaseUrl}/sync`, {
      method: "OPTIONS",
      headers: { origin, "access-control-request-method": "POST", "access-control-request-headers": "authorization, content-type, x-leafmark-client-version" },
    });
    expect(response.status).toBe(allowed ? 204 : 403);
    expect(response.headers.get("access-control-allow-origin")).toBe(allowed ? origin : null);
    if (allowed) {
      expect(response.headers.get("access-control-allow-methods")).toContain("DELETE");
      expect(response.headers.get("access-control-allow-headers")).toBe("content-type, authorization, x-leafmark-client-version");
    }
  });

  test("answers, error answers included, carry the allowed origin", async () => {
    const response = await fetch(`${server.apiBaseUrl}/auth/me`, { headers: { origin: "leafmark://app" } });
    expect(response.status).toBe(401);
    expect(response.headers.get("access-control-allow-origin")).toBe("leafmark://app");
    expect(response.headers.get("vary")).toBe("Origin");
  });
});

describe("the built page", () => {
  test.each([
    ["/", "text/html; charset=utf-8", "<!doctype html><title>Leafmark</title>"],
    ["/assets/main.js", "text/javascript; charset=utf-8", "export {};"],
    ["/statistics?year=2024", "text/html; charset=utf-8", "<!doctype html><title>Leafmark</title>"],
    ["/assets/%2e%2e/%2e%2e/%2e%2e/etc/passwd", "text/html; charset=utf-8", "<!doctype html><title>Leafmark</title>"],
  ])("GET %s", async (path, type, text) => {
    const response = await fetch(`${server.url}${path}`);
    expect(response.headers.get("content-type")).toBe(type);
    await expect(response.text()).resolves.toBe(text);
  });

  test("the API keeps its own answers under both prefixes", async () => {
    for (const prefix of ["/leafmark/api/v1", "/api/v1"]) {
      await expect(fetch(`${server.url}${prefix}`).then((response) => response.json())).resolves.toMatchObject({ appVersion: APP_VERSION });
    }
  });
});
