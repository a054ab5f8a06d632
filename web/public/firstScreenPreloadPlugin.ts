// Asks for the page's fonts from the document's head, so they arrive with the script instead of
// after the first layout: the view draws no text until its fonts are there, so the first paint
// waited for fonts that were only asked for once the screen was laid out.
import type { HtmlTagDescriptor, Plugin } from "vite";

/**
 * The files the first screen draws its text with: the Latin subset of every face the stylesheet
 * imports (the other subsets are fetched only for text that needs them).
 */
export function isFirstScreenFont(fileName: string): boolean {
  return fileName.endsWith(".woff2") && /-latin-(?!ext)/.test(fileName);
}

export function fontPreloadPlugin(): Plugin {
  let base = "/";
  return {
    name: "leafmark-font-preload",
    apply: "build",
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: "post",
      handler(_html, { bundle }): HtmlTagDescriptor[] {
        return Object.keys(bundle ?? {})
          .filter(isFirstScreenFont)
          .sort()
          .map((fileName) => ({
            tag: "link",
            // Fonts are fetched without credentials, so the preload must be too or it is fetched twice.
            attrs: { rel: "preload", href: `${base}${fileName}`, as: "font", type: "font/woff2", crossorigin: "" },
            injectTo: "head",
          }));
      },
    },
  };
}
