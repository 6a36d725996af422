// The peer of bench/first-paint-bench.py: the launcher's built page (PAGE_DIST)
// in Debian's Chromium, headless, against the demo catalogue the bench serves
// on the address the page defaults to. Run from ui/ (for playwright-core);
// prints one JSON line of the same marks, in milliseconds after navigation.
import { createServer } from "node:http";
import { readFileSync, existsSync, statSync } from "node:fs";
import { extname, join, normalize } from "node:path";
import { createRequire } from "node:module";

// playwright-core is the page's own dependency, found from ui/ (the working folder).
const { chromium } = createRequire(join(process.cwd(), "package.json"))("playwright-core");

const DIST = process.env.PAGE_DIST;
const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".png": "image/png" };

const server = createServer((request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
  let file = join(DIST, path);
  if (!file.startsWith(DIST) || !existsSync(file) || statSync(file).isDirectory()) file = join(DIST, "index.html");
  response.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
  response.end(readFileSync(file));
});
await new Promise((done) => server.listen(0, "127.0.0.1", done));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium", args: ["--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-background-networking"] });
try {
  const page = await (await browser.newContext({ viewport: { width: 1400, height: 900 } })).newPage();
  await page.addInitScript(() => {
    new MutationObserver((_, observer) => {
      if (document.querySelector(".game-list-item")) {
        window.__listSeen = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  await page.goto(url);
  await page.waitForFunction(() => window.__listSeen !== undefined, null, { timeout: 120000 });
  await page.waitForFunction(() => performance.getEntriesByType("resource").some((e) => /\/icon\.png$/.test(e.name)), null, { timeout: 30000 });
  const marks = await page.evaluate(() => {
    const entries = performance.getEntriesByType("resource");
    const catalogue = entries.find((e) => e.name.includes("/games.json?t="));
    const icon = entries.find((e) => /\/icon\.png$/.test(e.name));
    const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
    return {
      catalogueRequested: catalogue ? catalogue.startTime : null,
      catalogueArrived: catalogue ? catalogue.responseEnd : null,
      listRendered: icon ? icon.startTime : null,
      listSeen: window.__listSeen,
      firstPaint: paint ? paint.startTime : null,
    };
  });
  console.log(JSON.stringify(marks));
} finally {
  await browser.close();
  server.close();
}
