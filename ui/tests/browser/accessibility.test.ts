// axe-core on each state of the screen a player meets: no serious or critical
// violation, and every control named in the interface language.
import AxeBuilder from "@axe-core/playwright";
import { expect, test } from "vitest";
import { browserSuite, deferred, type LauncherPage } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

async function seriousViolations(launcher: LauncherPage): Promise<string[]> {
  await launcher.page.evaluate(() => document.fonts.ready);
  const results = await new AxeBuilder({ page: launcher.page }).analyze();
  return results.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

function openGerman(handler: (name: string) => unknown) {
  return suite.open({ storage: { launcher_language: "de" }, handler });
}

test("the welcome screen and the About dialog", async () => {
  const launcher = await openGerman((name) => (name === "get_installed_games" ? {} : null));
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  expect(await seriousViolations(launcher)).toEqual([]);
  await p.getByRole("button", { name: /Über/ }).click();
  await p.getByRole("dialog", { name: "Corvelle Launcher" }).waitFor();
  expect(await seriousViolations(launcher)).toEqual([]);
  await p.getByRole("button", { name: "Schließen" }).waitFor();
});

test.each([
  { state: "not installed", installed: {}, running: {}, control: "Installieren" },
  { state: "installed", installed: { nova: NOVA }, running: {}, control: "Spielen" },
  // the running row shows some buttons as icons only: they keep their words for a screen reader
  { state: "running", installed: { nova: NOVA }, running: { nova: { since: "2026-12-16T10:00:00Z" } }, control: "Dateien prüfen" },
])("a game page, $state", async ({ installed, running, control }) => {
  const launcher = await openGerman((name) => (name === "get_installed_games" ? installed : name === "get_running_games" ? running : null));
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.getByRole("button", { name: control }).waitFor();
  await p.locator(".patch-card").first().waitFor();
  expect(await seriousViolations(launcher)).toEqual([]);
});

test("a game page while it installs", async () => {
  const install = deferred();
  const launcher = await openGerman((name) => (name === "install_game" ? install.promise : name === "get_installed_games" ? {} : null));
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.getByRole("button", { name: "Installieren" }).click();
  await launcher.emit("install-progress", { gameId: "nova", phase: "download", receivedBytes: 1048576, totalBytes: 4194304, entriesDone: 0, entriesTotal: 0 });
  await p.getByRole("progressbar", { name: "Download" }).waitFor();
  await p.getByRole("button", { name: "Pause" }).waitFor();
  expect(await seriousViolations(launcher)).toEqual([]);
  install.resolve(null);
});

test("the offline panel", async () => {
  suite.catalogue.down("/games.json");
  const launcher = await openGerman((name) => (name === "get_installed_games" ? { nova: NOVA } : null));
  const p = launcher.page;
  await p.locator(".offline-panel").waitFor();
  await p.getByRole("button", { name: "Erneut versuchen" }).waitFor();
  expect(await seriousViolations(launcher)).toEqual([]);
});
