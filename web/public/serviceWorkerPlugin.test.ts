import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { APP_VERSION } from "../data/records/version";
import { describe, expect, test } from "vitest";
import { buildFileList, buildFilesPlaceholder, renderServiceWorker, serviceWorkerScript, versionPlaceholder } from "./serviceWorkerPlugin";

const staticFile = (name: string) => new URL(`./static/${name}`, import.meta.url);

describe("the service worker script", () => {
  test("carries the release's cache name and no placeholder", () => {
    const script = serviceWorkerScript();
    expect(script).toContain(`const cacheName = "leafmark-shell-v${APP_VERSION}";`);
    expect(script).not.toContain(versionPlaceholder);
  });

  test.each(['1.0.3"; importScripts("x', "1.0.3\n", ""])("refuses the version %j", (version) => {
    expect(() => renderServiceWorker(`"${versionPlaceholder}"`, version)).toThrow("Not a usable application version");
  });
});

describe("the files the worker caches at install", () => {
  test("are every file the build wrote, fonts and nested folders included, but not the page or the worker", () => {
    const outDir = mkdtempSync(path.join(tmpdir(), "leafmark-build-"));
    try {
      for (const file of ["index.html", "sw.js", "manifest.webmanifest", "assets/chartEngine-x.js", "assets/fonts/serif-y.woff2", "icons/icon-192.png"]) {
        mkdirSync(path.dirname(path.join(outDir, file)), { recursive: true });
        writeFileSync(path.join(outDir, file), "x");
      }
      expect(buildFileList(outDir)).toEqual(["assets/chartEngine-x.js", "assets/fonts/serif-y.woff2", "icons/icon-192.png", "manifest.webmanifest"]);
    } finally {
      rmSync(outDir, { recursive: true, force: true });
    }
  });

  test("are written into the script as a list", () => {
    const script = serviceWorkerScript("1.0.3", ["assets/a.js", "assets/b c.woff2"]);
    expect(script).toContain('const buildFiles = ["assets/a.js","assets/b c.woff2"];');
    expect(script).not.toContain(buildFilesPlaceholder);
  });

  test.each(["/etc/passwd", "assets/../../x", ""])("refuse %j", (file) => {
    expect(() => renderServiceWorker(`${versionPlaceholder} ${buildFilesPlaceholder}`, "1.0.3", [file])).toThrow("Not a file of the build");
  });
});

describe("the web manifest", () => {
  const manifest = JSON.parse(readFileSync(staticFile("manifest.webmanifest"), "utf8"));

  test("names and decorates the installed app", () => {
    expect(manifest).toEqual({
      name: "Leafmark",
      short_name: "Leafmark",
      description: "Personal library manager and reading statistics",
      id: "./",
      start_url: "./",
      scope: "./",
      display: "standalone",
      display_override: ["window-controls-overlay", "standalone"],
      orientation: "any",
      background_color: "#f3efe5",
      theme_color: "#171714",
      icons: [
        { src: "./icons/icon-192.png", sizes: "192x192", type: "image/png", purpose: "any" },
        { src: "./icons/icon-512.png", sizes: "512x512", type: "image/png", purpose: "any" },
        { src: "./icons/icon-maskable-192.png", sizes: "192x192", type: "image/png", purpose: "maskable" },
        { src: "./icons/icon-maskable-512.png", sizes: "512x512", type: "image/png", purpose: "maskable" },
      ],
    });
  });

  test.each(["192", "512"])("the maskable %s icon carries the same image as the plain one", (size) => {
    expect(readFileSync(staticFile(`icons/icon-maskable-${size}.png`)).equals(readFileSync(staticFile(`icons/icon-${size}.png`)))).toBe(true);
  });
});
