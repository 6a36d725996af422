// The demo catalogue that scripts/run serves, made and served by its own
// tools, read by the built page.
import { spawn, spawnSync, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { afterAll, beforeAll, expect, test } from "vitest";
import { LauncherPage, UI_ROOT, launchChromium, servePage } from "./harness";
import type { Browser } from "playwright-core";

const TOOLS = join(UI_ROOT, "..", "tools", "demo-catalogue");
let folder = "";
let server: ChildProcess | undefined;
let catalogueUrl = "";
let browser: Browser;
let page: { url: string; close(): Promise<void> };

beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), "corvelle-demo-"));
  server = spawn("python3", [join(TOOLS, "serve.py"), "--dir", folder, "--port", "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const firstLine = await new Promise<string>((done, fail) => {
    createInterface({ input: server!.stdout! }).once("line", done);
    server!.once("exit", (code) => fail(new Error(`serve.py ended with ${code}`)));
  });
  catalogueUrl = firstLine.match(/http:\/\/127\.0\.0\.1:\d+/)![0];
  const made = spawnSync("python3", [join(TOOLS, "generate.py"), folder, "--base-url", catalogueUrl], { encoding: "utf-8" });
  if (made.status !== 0) throw new Error(made.stderr);
  browser = await launchChromium();
  page = await servePage();
});

afterAll(async () => {
  await browser?.close();
  await page?.close();
  server?.kill();
  if (folder) rmSync(folder, { recursive: true, force: true });
});

test("every demo game shows its art, versions and notes", async () => {
  const launcher = await LauncherPage.open(browser, page.url, catalogueUrl, { storage: { launcher_language: "en" } });
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  const names = await p.locator(".game-list-name").allTextContents();
  expect(names).toEqual(["Space Race", "Deep Harbor", "Moss Keeper", "Lantern Isles", "Ironwood Rally"]);
  const imagesLoaded = () =>
    p.evaluate(() => Promise.all(Array.from(document.images).map((img) => img.decode().then(() => [img.alt, img.naturalWidth > 0], () => [img.alt, false]))));
  expect((await imagesLoaded()).filter(([, ok]) => !ok)).toEqual([]);
  await launcher.screenshot("demo-welcome-1400");

  const expected: Record<string, { remote: string; notes: string[] }> = {
    "Space Race": { remote: "1.2.0", notes: ["v1.2.0", "v1.1.0", "v1.0.0"] },
    "Deep Harbor": { remote: "0.9.3", notes: ["v0.9.3", "v0.9.0"] },
    "Moss Keeper": { remote: "2.1.0", notes: ["v2.1.0", "v2.0.0"] },
    "Lantern Isles": { remote: "1.0.0", notes: [] },
    "Ironwood Rally": { remote: "1.10.0", notes: ["v1.10.0", "v1.9.0", "v1.2"] },
  };
  for (const name of names) {
    await p.locator(".game-list-item", { hasText: name }).click();
    await p.locator(".hero .btn-ghost", { hasText: "Refresh" }).waitFor();
    // The details arrive after the click; wait for them rather than read the
    // page while the manifest is still on its way.
    await expect
      .poll(async () => ({ remote: (await p.locator(".info-value").first().textContent())!, notes: await p.locator(".patch-version").allTextContents() }), { timeout: 15000 })
      .toEqual(expected[name]);
    expect((await imagesLoaded()).filter(([, ok]) => !ok)).toEqual([]);
    if (name === "Space Race") await launcher.screenshot("demo-game-1400");
  }
  expect(launcher.consoleErrors).toEqual([]);
  await launcher.close();
});
