// Names every on-demand chunk of the build in the page's head as a prefetch link: the service worker
// caches what the head names, so a page loaded once opens every view offline, and nothing is run early.
import type { Plugin } from "vite";

export function prefetchChunksPlugin(): Plugin {
  return {
    name: "leafmark-prefetch-chunks",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        return Object.values(context.bundle ?? {})
          .filter((output) => output.type === "chunk" && !output.isEntry)
          .map((chunk) => ({ tag: "link", attrs: { rel: "prefetch", href: `/${chunk.fileName}` }, injectTo: "head" as const }));
      },
    },
  };
}
