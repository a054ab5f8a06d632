// Serves the built page (web/dist) on loopback with the single-page fallback, for browser tests and the
// page benchmarks, which may add files of their own beside it (address to { contentType, body }) and
// may serve another build's folder in its place (an older build, for paired figures). `requests` lists
// every path asked for with its headers.
import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ownDistDir = fileURLToPath(new URL("../dist/", import.meta.url));
const contentTypes = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".json": "application/json",
  ".webmanifest": "application/manifest+json",
};

export async function startStaticServer(extraFiles = {}, distDir = ownDistDir) {
  const requests = [];
  const server = createServer(async (request, response) => {
    const requested = decodeURIComponent(new URL(request.url ?? "/", "http://127.0.0.1").pathname);
    requests.push({ path: requested, headers: request.headers });
    const extra = Object.hasOwn(extraFiles, requested) ? extraFiles[requested] : undefined;
    if (extra) {
      response.writeHead(200, { "content-type": extra.contentType });
      response.end(extra.body);
      return;
    }
    const candidate = path.normalize(path.join(distDir, requested));
    const inside = candidate.startsWith(distDir);
    let file = inside && !candidate.endsWith(path.sep) ? candidate : path.join(distDir, "index.html");
    let body;
    try {
      body = await readFile(file);
    } catch {
      file = path.join(distDir, "index.html");
      body = await readFile(file);
    }
    response.writeHead(200, { "content-type": contentTypes[path.extname(file)] ?? "application/octet-stream" });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { url: `http://127.0.0.1:${port}`, requests, close: () => new Promise((resolve) => server.close(resolve)) };
}
