// Asks from the document's head for what the first screen waits for, so it arrives with the entry script:
// the page's fonts (the view draws no text until they are there, and they were only asked for once the
// screen was laid out) and the browser store's script (the entry asks for it only once it has been read
// and run, so the web app's first books waited for a second round trip; inside the desktop host the file
// is read from the program itself).
import type { HtmlTagDescriptor, Plugin } from "vite";
import type { OutputBundle } from "rolldown";

/**
 * The files the first screen draws its text with: the Latin subset of every face the stylesheet
 * imports (the other subsets are fetched only for text that needs them).
 */
export function isFirstScreenFont(fileName: string): boolean {
  return fileName.endsWith(".woff2") && /-latin-(?!ext)/.test(fileName);
}

/** The on-demand chunk whose module is the browser store. */
function isBrowserStoreChunk(chunk: OutputBundle[string]): boolean {
  return chunk.type === "chunk" && (chunk.facadeModuleId ?? "").replaceAll("\\", "/").endsWith("/data/store/indexedDbRepository.ts");
}

export function firstScreenPreloadPlugin(): Plugin {
  let base = "/";
  return {
    name: "leafmark-first-screen-preload",
    apply: "build",
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }): HtmlTagDescriptor[] {
        const files = Object.values(bundle ?? {});
        const fonts = files
          .map((file) => file.fileName)
          .filter(isFirstScreenFont)
          .sort()
          .map(
            (fileName): HtmlTagDescriptor => ({
              tag: "link",
              // Fonts are fetched without credentials, so the preload must be too or it is fetched twice.
              attrs: { rel: "preload", href: `${base}${fileName}`, as: "font", type: "font/woff2", crossorigin: "" },
              injectTo: "head",
            }),
          );
        const store = files.filter(isBrowserStoreChunk).map(
          (chunk): HtmlTagDescriptor => ({
            tag: "link",
            attrs: { rel: "modulepreload", crossorigin: "", href: `${base}${chunk.fileName}` },
            injectTo: "head",
          }),
        );
        return [...fonts, ...store];
      },
    },
  };
}
