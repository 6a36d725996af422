// Which parts of the page an event draws again, counted in the real page with
// the real store: a progress event draws its bar and nothing else.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { afterAll, expect, test } from "vitest";
import { browserSuite, deferred, UI_ROOT, type LauncherPage } from "./harness";
import { standardCatalogue } from "./fixtures";

const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

const outDir = mkdtempSync(join(tmpdir(), "corvelle-renders-"));
afterAll(() => rmSync(outDir, { recursive: true, force: true }));

const suite = browserSuite(standardCatalogue, {
  // the shipped page, with each component's draws counted (see renders/main.tsx); unminified, so they keep their names
  build: async () => {
    await build({ configFile: false, root: join(UI_ROOT, "tests/browser/renders"), base: "./", logLevel: "warn", build: { outDir, emptyOutDir: true, minify: false } });
    return outDir;
  },
});

const drawn = (launcher: LauncherPage) => launcher.page.evaluate(() => ({ ...(window as unknown as { __drawn: Record<string, number> }).__drawn }));
const forgetDraws = (launcher: LauncherPage) =>
  launcher.page.evaluate(() => {
    const counts = (window as unknown as { __drawn: Record<string, number> }).__drawn;
    for (const name of Object.keys(counts)) delete counts[name];
  });

const download = { gameId: "nova", phase: "download", totalBytes: 4194304, entriesDone: 0, entriesTotal: 0 };

test.each([
  {
    busy: "an install",
    installed: {},
    command: "install_game",
    start: "[data-action=install]",
    event: "install-progress",
    // the first event brings the bar; the ones after it only change it
    payloads: [1, 2, 3].map((megabytes) => ({ ...download, receivedBytes: megabytes * 1048576 })),
    shown: [".install-progress-details", ["1.0 MB / 4.0 MB", "2.0 MB / 4.0 MB", "3.0 MB / 4.0 MB"]],
    // another game's install, which the native side may run meanwhile, draws nothing
    ignored: { ...download, gameId: "ember", receivedBytes: 1 },
    parts: ["Bar", "GameInstallProgress", "InstallProgressBar"],
  },
  {
    busy: "a file check",
    installed: { nova: NOVA },
    command: "verify_game",
    start: "[data-action=verify]",
    event: "verify-progress",
    payloads: [1, 2, 3].map((files) => ({ gameId: "nova", filesDone: files, filesTotal: 4, bytesDone: files * 1048576, bytesTotal: 4194304 })),
    shown: [".install-progress-details", ["1 / 4 files", "2 / 4 files", "3 / 4 files"]],
    ignored: { gameId: "ember", filesDone: 1, filesTotal: 2, bytesDone: 1, bytesTotal: 2 },
    parts: ["Bar", "GameVerifyProgress", "VerifyProgressBar"],
  },
] as const)("during $busy, each progress event draws its bar again and no other part of the page", async ({ installed, command, start, event, payloads, shown, ignored, parts }) => {
  const running = deferred();
  const launcher = await suite.open({
    storage: { launcher_language: "en" },
    handler: (name) => (name === command ? running.promise : name === "get_installed_games" ? installed : null),
  });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".patch-version", { hasText: "v1.10.0" }).waitFor();
  await p.locator(`.hero ${start}`).click();
  await expect.poll(() => launcher.callsOf(command).length).toBe(1);
  await p.locator(`.hero ${start}:disabled`).waitFor();

  const [selector, texts] = shown;
  for (const [index, payload] of payloads.entries()) {
    // counted from the second event on, once the bar stands
    if (index === 1) await forgetDraws(launcher);
    await launcher.emit(event, ignored);
    await launcher.emit(event, payload);
    await p.locator(selector, { hasText: texts[index] }).waitFor();
  }

  const counts = await drawn(launcher);
  expect(Object.keys(counts).sort()).toEqual(parts);
  // once per event that changed it
  expect(counts[parts[1]]).toBe(payloads.length - 1);
  running.resolve(command === "verify_game" ? { checked: 4, damaged: [], missing: [] } : null);
  await p.locator(`.hero ${start}:not(:disabled)`).waitFor();
});

test("a language change still draws the whole game page again", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "en" } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".patch-version", { hasText: "v1.10.0" }).waitFor();
  await forgetDraws(launcher);
  await p.locator(".language-footer-select").selectOption("de");
  await p.locator(".hero [data-action=install]", { hasText: "Installieren" }).waitFor();
  const counts = await drawn(launcher);
  expect(Object.keys(counts)).toEqual(expect.arrayContaining(["GamePage", "GameHero", "GameActions", "GameInformation", "GameScreenshots", "PatchNotes", "Sidebar"]));
});
