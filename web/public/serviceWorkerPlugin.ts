// Writes the service worker "/sw.js" into the built page (and serves it in development) from its
// template, with the application version in the cache name.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import type { Plugin } from "vite";
import { APP_VERSION } from "../data/records/version";

export const serviceWorkerFileName = "sw.js";
export const versionPlaceholder = "__LEAFMARK_APP_VERSION__";
const templatePath = fileURLToPath(new URL("./sw.template.js", import.meta.url));

/** The worker's script for a release; the version goes into a string, so it must be a plain version text. */
export function renderServiceWorker(template: string, version: string): string {
  if (!/^[0-9A-Za-z.+-]+$/.test(version)) throw new Error(`Not a usable application version: ${JSON.stringify(version)}`);
  if (!template.includes(versionPlaceholder)) throw new Error(`The service worker template lacks ${versionPlaceholder}`);
  return template.replaceAll(versionPlaceholder, version);
}

export function serviceWorkerScript(version: string = APP_VERSION): string {
  return renderServiceWorker(readFileSync(templatePath, "utf8"), version);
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
    generateBundle() {
      this.emitFile({ type: "asset", fileName: serviceWorkerFileName, source: serviceWorkerScript(version) });
    },
  };
}
