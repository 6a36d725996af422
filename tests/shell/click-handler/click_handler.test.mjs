// The link click handler in Debian's Chromium: one case per condition under
// which it must, or must not, hand the link to the opener.
//
// Run: node click_handler.test.mjs (CTest sets the paths below). Exits 77,
// which CTest reports as skipped, when playwright-core is not installed.
import { test, after, before } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync, existsSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const handlerPath =
  process.env.CORVELLE_LINK_CLICK_HANDLER_JS ?? path.join(here, "../../../src/shell/link_click_handler.js");
const modulesDir =
  process.env.CORVELLE_PLAYWRIGHT_NODE_MODULES ??
  path.join(process.env.CORVELLE_UI_DIR ?? path.join(here, "../../../ui"), "node_modules");
const chromiumPath = process.env.CORVELLE_CHROMIUM ?? "/usr/bin/chromium";

if (!existsSync(path.join(modulesDir, "playwright-core")) || !existsSync(chromiumPath)) {
  console.log(`skipped: needs ${modulesDir}/playwright-core and ${chromiumPath}`);
  process.exit(77);
}
const { chromium } = createRequire(path.join(modulesDir, "x.js"))("playwright-core");

const ORIGIN = "http://corvelle.localhost";
const PAGE = `<!doctype html>
<body>
  <a id="blank" href="https://store.corvelle.example/ember" target="_blank">blank</a>
  <a id="blank-nested" href="https://store.corvelle.example/nested" target="_blank"><span><b id="inner">inner</b></span></a>
  <a id="plain" href="https://store.corvelle.example/plain">plain</a>
  <a id="self" href="https://store.corvelle.example/self" target="_self">self</a>
  <a id="no-href" target="_blank">no href</a>
  <a id="prevented" href="https://store.corvelle.example/prevented" target="_blank">prevented</a>
  <a id="mailto" href="mailto:support@corvelle.example" target="_blank">mail</a>
  <a id="tel" href="tel:+33123456789" target="_blank">tel</a>
  <a id="ftp" href="ftp://files.corvelle.example/game.zip" target="_blank">ftp</a>
  <a id="file" href="file:///etc/passwd" target="_blank">file</a>
  <a id="relative" href="/shop?game=ember" target="_blank">relative</a>
  <div id="not-a-link">text</div>
  <shadow-host id="host"></shadow-host>
  <script>
    document.getElementById("prevented").addEventListener("click", (e) => e.preventDefault());
    const root = document.getElementById("host").attachShadow({ mode: "open" });
    root.innerHTML = '<a id="in-shadow" href="https://store.corvelle.example/shadow" target="_blank"><i>shadow</i></a>';
  </script>
</body>`;

// click: Playwright's real mouse click (with modifiers); dispatch: a click
// event with the given fields, for what a real mouse cannot produce.
const cases = [
  { name: "target _blank", selector: "#blank", opens: "https://store.corvelle.example/ember" },
  { name: "element inside the link", selector: "#inner", opens: "https://store.corvelle.example/nested" },
  { name: "link inside a shadow root", selector: "#in-shadow i", opens: "https://store.corvelle.example/shadow" },
  { name: "relative href opens the resolved URL", selector: "#relative", opens: `${ORIGIN}/shop?game=ember` },
  { name: "mailto", selector: "#mailto", opens: "mailto:support@corvelle.example" },
  { name: "tel", selector: "#tel", opens: "tel:+33123456789" },
  { name: "no target, Ctrl held", selector: "#plain", modifiers: ["Control"], opens: "https://store.corvelle.example/plain" },
  { name: "no target, Shift held", selector: "#plain", modifiers: ["Shift"], opens: "https://store.corvelle.example/plain" },
  { name: "no target, no modifier", selector: "#plain", opens: null },
  { name: "target _self", selector: "#self", opens: null },
  { name: "Meta held", selector: "#blank", modifiers: ["Meta"], opens: null },
  { name: "Alt held", selector: "#blank", modifiers: ["Alt"], opens: null },
  { name: "not the primary button", selector: "#blank", dispatch: { button: 1 }, opens: null },
  { name: "already handled by the page", selector: "#prevented", opens: null, pagePrevented: true },
  { name: "link without href", selector: "#no-href", opens: null },
  { name: "not on a link", selector: "#not-a-link", opens: null },
  { name: "ftp: protocol", selector: "#ftp", opens: null },
  { name: "file: protocol", selector: "#file", opens: null },
];

let browser;
let context;

before(async () => {
  browser = await chromium.launch({ executablePath: chromiumPath, args: ["--no-sandbox"] });
  context = await browser.newContext();
  // Links that do get followed land on an empty page; new tabs are closed.
  await context.route("**/*", (route) =>
    route.fulfill({
      contentType: "text/html",
      body: route.request().url() === `${ORIGIN}/` ? PAGE : "<!doctype html><p>elsewhere</p>",
    }),
  );
  context.on("page", (page) => page.opener().then((opener) => opener && page.close()));
});

after(async () => {
  await browser?.close();
});

for (const c of cases) {
  test(c.name, async () => {
    const page = await context.newPage();
    const invoked = [];
    let clickSeen;
    const clickDone = new Promise((resolve) => (clickSeen = resolve));
    await page.exposeBinding("corvelleTestInvoke", (_source, name, args) => invoked.push({ name, args }));
    await page.exposeBinding("corvelleTestClickDone", (_source, defaultPrevented) => clickSeen(defaultPrevented));
    await page.addInitScript(() => {
      window.__CORVELLE__ = {
        invoke: (name, args) => {
          window.corvelleTestInvoke(name, args);
          return Promise.resolve(null);
        },
      };
    });
    await page.addInitScript({ content: readFileSync(handlerPath, "utf8") });
    // Registered after the handler, so it sees the click once the handler ran.
    await page.addInitScript(() => {
      window.addEventListener("click", (e) => window.corvelleTestClickDone(e.defaultPrevented));
    });
    await page.goto(`${ORIGIN}/`);

    if (c.dispatch) {
      await page.locator(c.selector).dispatchEvent("click", { bubbles: true, cancelable: true, composed: true, ...c.dispatch });
    } else {
      await page.locator(c.selector).click({ modifiers: c.modifiers ?? [], noWaitAfter: true });
    }
    const defaultPrevented = await clickDone;

    if (c.opens) {
      assert.deepEqual(invoked, [{ name: "opener:open_url", args: { url: c.opens } }]);
      assert.equal(defaultPrevented, true, "the handler cancels the click's default action");
    } else {
      assert.deepEqual(invoked, []);
      assert.equal(defaultPrevented, Boolean(c.pagePrevented), "the handler leaves the click alone");
    }
    await page.close();
  });
}
