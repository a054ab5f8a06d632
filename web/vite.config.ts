// Builds the page from public/index.html into dist/, with the on-demand chunks as separate files.
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { serviceWorkerPlugin } from "./public/serviceWorkerPlugin";
import { firstScreenPreloadPlugin } from "./public/firstScreenPreloadPlugin";
import { fileURLToPath } from "node:url";

const webRoot = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root: `${webRoot}public`,
  publicDir: `${webRoot}public/static`,
  base: "/",
  plugins: [react(), firstScreenPreloadPlugin(), serviceWorkerPlugin()],
  define: {
    __LEAFMARK_API_BASE__: JSON.stringify(process.env.LEAFMARK_API_BASE ?? ""),
  },
  build: {
    outDir: `${webRoot}dist`,
    emptyOutDir: true,
    assetsDir: "assets",
    sourcemap: false,
  },
  // The version comes from the application config beside the page.
  server: { fs: { allow: [webRoot, fileURLToPath(new URL("../config/app.json", import.meta.url))] } },
});
