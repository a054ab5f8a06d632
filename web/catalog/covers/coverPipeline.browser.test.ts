// Runs the cover pipeline in a real Chromium page, where images decode and canvases encode.
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import type { Server } from "node:http";
import type { AddressInfo } from "node:net";
import ts from "typescript";
import { chromium } from "playwright-core";
import type { Browser, Page } from "playwright-core";

const chromiumPath = "/usr/bin/chromium";
const onePixelPng = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==", "base64");

function listen(server: Server): Promise<string> {
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve(`http://127.0.0.1:${(server.address() as AddressInfo).port}`));
  });
}

describe.skipIf(!existsSync(chromiumPath))("the cover pipeline in Chromium", () => {
  let browser: Browser;
  let page: Page;
  let imageOrigin: string;
  const servers: Server[] = [];

  beforeAll(async () => {
    const source = readFileSync(new URL("./coverPipeline.ts", import.meta.url), "utf8");
    const script = ts.transpileModule(source, {
      compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ES2022 },
    }).outputText;
    const pageServer = createServer((request, response) => {
      if (request.url === "/coverPipeline.js") {
        response.writeHead(200, { "content-type": "text/javascript" }).end(script);
      } else {
        response.writeHead(200, { "content-type": "text/html" }).end("<!doctype html><title>covers</title>");
      }
    });
    // Another origin, like a catalogue's image host: one image without CORS headers, one with.
    const imageServer = createServer((request, response) => {
      const headers: Record<string, string> = { "content-type": "image/png" };
      if (request.url === "/open.png") headers["access-control-allow-origin"] = "*";
      response.writeHead(200, headers).end(onePixelPng);
    });
    servers.push(pageServer, imageServer);
    const pageOrigin = await listen(pageServer);
    imageOrigin = await listen(imageServer);
    browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
    page = await browser.newPage();
    await page.goto(`${pageOrigin}/`);
    // Given as text, so the test runner does not rewrite the page's own import.
    await page.evaluate(`import("/coverPipeline.js").then((pipeline) => { window.pipeline = pipeline; })`);
  });

  afterAll(async () => {
    await browser?.close();
    for (const server of servers) server.close();
  });

  /** Runs a step in the page with the pipeline module and a helper that measures a data address. */
  function inPage<T>(step: string): Promise<T> {
    return page.evaluate(`(async () => {
      const pipeline = window.pipeline;
      const measure = (address) => new Promise((resolve, reject) => {
        const image = new Image();
        image.onload = () => resolve([image.naturalWidth, image.naturalHeight]);
        image.onerror = reject;
        image.src = address;
      });
      const pngOf = (width, height) => new Promise((resolve) => {
        const canvas = document.createElement("canvas");
        canvas.width = width;
        canvas.height = height;
        canvas.getContext("2d").fillRect(0, 0, width, height);
        canvas.toBlob((blob) => resolve(new File([blob], "cover.png", { type: "image/png" })), "image/png");
      });
      ${step}
    })()`) as Promise<T>;
  }

  test("a 2000 × 1000 PNG becomes a JPEG data address of 700 × 350", async () => {
    const [prefix, size] = await inPage<[string, number[]]>(`
      const prepared = await pipeline.readCoverFile(await pngOf(2000, 1000));
      return [prepared.slice(0, 23), await measure(prepared)];
    `);
    expect(prefix).toBe("data:image/jpeg;base64,");
    expect(size).toEqual([700, 350]);
  });

  test("a corrupt PNG is refused with the reader's message, and its object address is released", async () => {
    const [message, created, revoked] = await inPage<[string, string[], string[]]>(`
      const created = [], revoked = [];
      const { createObjectURL, revokeObjectURL } = URL;
      URL.createObjectURL = (blob) => { const address = createObjectURL(blob); created.push(address); return address; };
      URL.revokeObjectURL = (address) => { revoked.push(address); revokeObjectURL(address); };
      const corrupt = new File([new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, 1, 2, 3, 4])], "broken.png", { type: "image/png" });
      try {
        await pipeline.readCoverFile(corrupt);
        return ["accepted", created, revoked];
      } catch (error) {
        return [error.message, created, revoked];
      } finally {
        Object.assign(URL, { createObjectURL, revokeObjectURL });
      }
    `);
    expect(message).toBe("The selected cover image could not be read.");
    expect(created).toHaveLength(1);
    expect(revoked).toEqual(created);
  });

  test("without a 2D context the browser's own message is given", async () => {
    const message = await inPage<string>(`
      const { getContext } = HTMLCanvasElement.prototype;
      const image = await pngOf(10, 10);
      HTMLCanvasElement.prototype.getContext = () => null;
      try {
        await pipeline.prepareCoverImage(image);
        return "prepared";
      } catch (error) {
        return error.message;
      } finally {
        HTMLCanvasElement.prototype.getContext = getContext;
      }
    `);
    expect(message).toBe("This browser could not prepare the cover image.");
  });

  test("a cover served without CORS headers gives no cached copy and no error; one with them is prepared", async () => {
    const [closed, open] = await inPage<[string | null, string | null]>(`
      const closed = await pipeline.fetchCoverAsDataUrl("${imageOrigin}/closed.png");
      const open = await pipeline.fetchCoverAsDataUrl("HTTP${imageOrigin.slice(4)}/open.png");
      return [closed ?? null, open ? String(await measure(open)) + " " + open.slice(0, 23) : null];
    `);
    expect(closed).toBeNull();
    expect(open).toBe("1,1 data:image/jpeg;base64,");
  });
});
