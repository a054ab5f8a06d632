// Writes the service worker "/sw.js" into the built page (and serves it in development) from its
// template, with the application version in the cache name and the list of every file the build wrote.
import { readdirSync, readFileSync, writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { APP_VERSION } from "../data/records/version";

export const serviceWorkerFileName = "sw.js";
export const versionPlaceholder = "__LEAFMARK_APP_VERSION__";
export const buildFilesPlaceholder = "__LEAFMARK_BUILD_FILES__";
const templatePath = fileURLToPath(new URL("./sw.template.js", import.meta.url));
/** The page itself is cached under the root address, and the worker never caches itself. */
const filesNotPrecached = new Set(["index.html", serviceWorkerFileName]);

/**
 * Every file under the build folder, as addresses relative to the page's root, in a stable order.
 * Whatever the build emits (chunks loaded on demand, fonts, icons) is listed, so one online load
 * is enough for the page to work offline.
 */
export function buildFileList(outDir: string): string[] {
  const files: string[] = [];
  const walk = (folder: string) => {
    for (const entry of readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.isFile()) files.push(path.relative(outDir, full).split(path.sep).join("/"));
    }
  };
  walk(outDir);
  return files.filter((file) => !filesNotPrecached.has(file)).sort();
}

/** The worker's script for a release; the version goes into a string, so it must be a plain version text. */
export function renderServiceWorker(template: string, version: string, buildFiles: readonly string[] = []): string {
  if (!/^[0-9A-Za-z.+-]+$/.test(version)) throw new Error(`Not a usable application version: ${JSON.stringify(version)}`);
  for (const placeholder of [versionPlaceholder, buildFilesPlaceholder]) {
    if (!template.includes(placeholder)) throw new Error(`The service worker template lacks ${placeholder}`);
  }
  const unusable = buildFiles.find((file) => file === "" || file.startsWith("/") || file.split("/").includes(".."));
  if (unusable !== undefined) throw new Error(`Not a file of the build: ${JSON.stringify(unusable)}`);
  return template.replaceAll(versionPlaceholder, version).replaceAll(buildFilesPlaceholder, JSON.stringify(buildFiles));
}

export function serviceWorkerScript(version: string = APP_VERSION, buildFiles: readonly string[] = []): string {
  return renderServiceWorker(readFileSync(templatePath, "utf8"), version, buildFiles);
}

export function serviceWorkerPlugin(version: string = APP_VERSION): Plugin {
  return {
    name: "leafmark-service-worker",
    configureServer(server) {
      server.middlewares.use(`/${serviceWorkerFileName}`, (_request, response) => {
        response.setHeader("content-type", "text/javascript; charset=utf-8");
        response.setHeader("cache-control", "no-cache");
        response.end(serviceWorkerScript(version));
      });
    },
    // Written last, once the bundle and the copied static files are all in the build folder.
    writeBundle: {
      order: "post",
      sequential: true,
      handler(options) {
        if (!options.dir) throw new Error("The service worker needs the build's output folder.");
        writeFileSync(path.join(options.dir, serviceWorkerFileName), serviceWorkerScript(version, buildFileList(options.dir)));
      },
    },
  };
}
