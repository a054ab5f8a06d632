// Draws Leafmark's mark (an open book in dark strokes on brand gold) and writes the vector marks and PNG icons
// into public/static, and the sidebar's mark beside the sidebar, which draws it inline. Run with `node scripts/make-icons.mjs` from web/; the PNGs are rendered by Debian's chromium.
import { mkdir, writeFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const staticDir = fileURLToPath(new URL("../public/static/", import.meta.url));
const sidebarMarkFile = fileURLToPath(new URL("../views/frame/leafmarkMark.svg", import.meta.url));
const gold = "#d8b66b";
const ink = "#20241f";

// The book is drawn on a 64-unit grid and scaled; the corner radius and stroke are given per drawing because the
// sidebar mark uses its own rounder values rather than a plain scale of the icon's.
function markSvg({ size, radius, stroke, rounded = true }) {
  const k = size / 64;
  const p = (x, y) => `${+(x * k).toFixed(2)} ${+(y * k).toFixed(2)}`;
  const page = (outer) =>
    `M${p(32, 21)}C${p(32 + (26 - 32) * outer, 17)} ${p(32 + (18 - 32) * outer, 16.5)} ${p(32 + (12 - 32) * outer, 18)}` +
    `V${+(44 * k).toFixed(2)}C${p(32 + (18 - 32) * outer, 42.5)} ${p(32 + (26 - 32) * outer, 43)} ${p(32, 47)}`;
  const background = rounded
    ? `<rect width="${size}" height="${size}" rx="${radius}" fill="${gold}"/>`
    : `<rect width="${size}" height="${size}" fill="${gold}"/>`;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">` +
    background +
    `<g fill="none" stroke="${ink}" stroke-width="${stroke}" stroke-linecap="round" stroke-linejoin="round">` +
    `<path d="${page(1)}"/><path d="${page(-1)}"/><path d="M${p(32, 21)}V${+(47 * k).toFixed(2)}"/>` +
    `</g></svg>\n`
  );
}

const favicon = markSvg({ size: 64, radius: 14, stroke: 4.2 });
const sidebarMark = markSvg({ size: 1024, radius: 230, stroke: 66 });
// Home-screen launchers mask the touch icon themselves and paint transparent corners black, so it is full-bleed.
const touchIcon = markSvg({ size: 64, radius: 0, stroke: 4.2, rounded: false });

async function renderPng(page, svg, pixels) {
  await page.setViewportSize({ width: pixels, height: pixels });
  const src = `data:image/svg+xml;base64,${Buffer.from(svg).toString("base64")}`;
  await page.setContent(
    `<html><body style="margin:0;background:transparent"><img src="${src}" width="${pixels}" height="${pixels}" style="display:block"></body></html>`,
  );
  await page.locator("img").evaluate((img) => img.decode());
  return page.screenshot({ omitBackground: true, clip: { x: 0, y: 0, width: pixels, height: pixels } });
}

await mkdir(`${staticDir}icons`, { recursive: true });
await writeFile(`${staticDir}favicon.svg`, favicon);
await writeFile(sidebarMarkFile, sidebarMark);

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-background-networking"],
});
try {
  const page = await browser.newPage({ deviceScaleFactor: 1 });
  const icon192 = await renderPng(page, favicon, 192);
  const icon512 = await renderPng(page, favicon, 512);
  const outputs = {
    "leafmark-icon.png": icon512,
    "icons/icon-32.png": await renderPng(page, favicon, 32),
    "icons/icon-192.png": icon192,
    "icons/icon-512.png": icon512,
    // The maskable twins carry the very same bytes as the plain icons, so the host stores each pair once.
    "icons/icon-maskable-192.png": icon192,
    "icons/icon-maskable-512.png": icon512,
    "icons/apple-touch-icon.png": await renderPng(page, touchIcon, 180),
  };
  for (const [name, bytes] of Object.entries(outputs)) await writeFile(`${staticDir}${name}`, bytes);
} finally {
  await browser.close();
}
