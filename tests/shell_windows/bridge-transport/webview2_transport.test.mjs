// The page's side of the Windows bridge in Debian's Chromium (the engine
// WebView2 is made of): the scripts the Windows shell adds to every document,
// over a stand-in for window.chrome.webview that records what the page posts
// and hands it the messages the native side would post back.
//
// Run: node webview2_transport.test.mjs (CTest sets the paths below). Exits
// 77, which CTest reports as skipped, when playwright-core is not installed.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const dumpProgram = process.env.CORVELLE_BRIDGE_SCRIPT_DUMP;
const modulesDir =
  process.env.CORVELLE_PLAYWRIGHT_NODE_MODULES ??
  path.join(process.env.CORVELLE_UI_DIR ?? path.join(here, "../../../ui"), "node_modules");
const chromiumPath = process.env.CORVELLE_CHROMIUM ?? "/usr/bin/chromium";

if (!existsSync(path.join(modulesDir, "playwright-core")) || !existsSync(chromiumPath)) {
  console.log(`skipped: needs ${modulesDir}/playwright-core and ${chromiumPath}`);
  process.exit(77);
}
const { chromium } = createRequire(path.join(modulesDir, "x.js"))("playwright-core");
const scripts = JSON.parse(execFileSync(dumpProgram, { encoding: "utf8" }));

const ORIGIN = "http://corvelle.localhost";
const REMOTE = "http://127.0.0.1:9";
const PAGES = {
  [`${ORIGIN}/`]: `<!doctype html><body>
     <iframe id="same" src="${ORIGIN}/frame.html"></iframe>
     <iframe id="remote" src="${REMOTE}/frame.html"></iframe></body>`,
  [`${ORIGIN}/frame.html`]: "<!doctype html><p>frame</p>",
  [`${REMOTE}/frame.html`]: "<!doctype html><p>remote frame</p>",
  [`${REMOTE}/`]: "<!doctype html><p>remote page</p>",
};

let browser;
let context;

before(async () => {
  // Generous: on a loaded machine Chromium takes long to start.
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"], timeout: 120000 });
  context = await browser.newContext();
  await context.route("**/*", (route) =>
    route.fulfill({ contentType: "text/html", body: PAGES[route.request().url()] ?? "<!doctype html>" }),
  );
});

after(async () => {
  await browser?.close();
});

// A page with WebView2's messaging as every document gets it: postMessage
// records into window.posted; window.answer(data) is the native side posting
// data back (a "message" event whose data is the parsed JSON).
async function openPage(url) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    const target = new EventTarget();
    window.posted = [];
    window.chrome = window.chrome || {};
    window.chrome.webview = {
      postMessage: (message) => window.posted.push(message),
      addEventListener: (type, listener) => target.addEventListener(type, listener),
      removeEventListener: (type, listener) => target.removeEventListener(type, listener),
    };
    window.answer = (data) => target.dispatchEvent(new MessageEvent("message", { data }));
  });
  await page.addInitScript({ content: scripts.bridge });
  await page.addInitScript({ content: scripts.link });
  await page.goto(url);
  return page;
}

test("a call is posted with its number and settled by the answer with that number", async () => {
  const page = await openPage(`${ORIGIN}/`);
  const result = await page.evaluate(async () => {
    const first = window.__CORVELLE__.invoke("get_installed_games", { ignored: true });
    const second = window.__CORVELLE__.invoke("launch_game", { gameId: "ember" });
    const posted = window.posted.map((text) => JSON.parse(text));
    // Out of order, and one answer for no call at all: each settles its own.
    window.answer({ reply: 99, envelope: JSON.stringify({ value: "nobody's" }) });
    window.answer({ reply: 2, envelope: JSON.stringify({ error: "Game not installed" }) });
    window.answer({ reply: 1, envelope: JSON.stringify({ value: { ember: { version: "1.0.0" } } }) });
    const secondOutcome = await second.then(
      (value) => ({ value }),
      (error) => ({ error }),
    );
    return { posted, first: await first, secondOutcome };
  });
  assert.deepEqual(result.posted, [
    { id: 1, call: { name: "get_installed_games", args: { ignored: true } } },
    { id: 2, call: { name: "launch_game", args: { gameId: "ember" } } },
  ]);
  assert.deepEqual(result.first, { ember: { version: "1.0.0" } });
  assert.deepEqual(result.secondOutcome, { error: "Game not installed" }, "rejected with the bare text");
  await page.close();
});

test("events reach the listeners until they stop listening", async () => {
  const page = await openPage(`${ORIGIN}/`);
  const seen = await page.evaluate(() => {
    const payloads = [];
    const stop = window.__CORVELLE__.listen("install-progress", (payload) => payloads.push(payload));
    window.answer({ event: "install-progress", payload: { gameId: "ember", receivedBytes: 10 } });
    window.answer({ event: "other", payload: 1 });
    stop();
    window.answer({ event: "install-progress", payload: { gameId: "ember", receivedBytes: 20 } });
    return payloads;
  });
  assert.deepEqual(seen, [{ gameId: "ember", receivedBytes: 10 }]);
  await page.close();
});

test("the page's own window gains the bridge and nothing WebKit-like", async () => {
  const page = await openPage(`${ORIGIN}/`);
  const seen = await page.evaluate(() => ({
    webkit: typeof window.webkit,
    config: window.__CORVELLE__ && Object.keys(window.__CORVELLE__.config),
    enumerable: Object.keys(window).includes("__CORVELLE__"),
  }));
  assert.deepEqual(seen, { webkit: "undefined", config: ["catalogueBaseUrl", "version"], enumerable: false });
  await page.close();
});

test("frames and pages from elsewhere get no bridge", async () => {
  const page = await openPage(`${ORIGIN}/`);
  await page.waitForLoadState("load");
  const frameBridge = async (url) => {
    const frame = page.frames().find((f) => f.url() === url);
    assert.ok(frame, `no frame ${url}`);
    return frame.evaluate(() => typeof window.__CORVELLE__);
  };
  assert.equal(await frameBridge(`${ORIGIN}/frame.html`), "undefined", "a frame of the local origin");
  assert.equal(await frameBridge(`${REMOTE}/frame.html`), "undefined", "a remote frame");
  await page.close();

  const remote = await openPage(`${REMOTE}/`);
  assert.equal(await remote.evaluate(() => typeof window.__CORVELLE__), "undefined", "a remote page");
  await remote.close();
});
