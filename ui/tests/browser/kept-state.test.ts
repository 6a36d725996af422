import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

test("after a restart a kept download offers Resume with what is there, and Discard brings Install back", async () => {
  let kept: Record<string, unknown> = { ember: { bytes: 2 * 1024 * 1024, total: 6 * 1024 * 1024 } };
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_kept_downloads") return kept;
    if (name === "discard_download") kept = {};
    if (name === "get_installed_games") return { nova: { ...NOVA, version: "1.9.0" }, tide: { version: "2.0.0" } };
    return null;
  } });
  const p = launcher.page;
  // the library marks each game, the entry's own texts unchanged
  const badge = (name: string) => p.locator(".game-list-item", { hasText: name }).locator(".game-badge");
  await badge("Ember Vale").filter({ hasText: "Paused" }).waitFor();
  await badge("Nova Drift").filter({ hasText: "Update" }).waitFor();
  await badge("Tidebound").filter({ hasText: "Installed" }).waitFor();
  expect(await p.locator(".game-list-item", { hasText: "Ember Vale" }).locator(".game-list-name").textContent()).toBe("Ember Vale");

  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  await p.locator(".hero [data-action=install]", { hasText: "Resume (2.0 MB already downloaded)" }).waitFor();
  await p.locator(".hero [data-action=discard]").click();
  await p.locator(".hero [data-action=install]", { hasText: /^Install$/ }).waitFor();
  expect(launcher.callsOf("discard_download").map((call) => call.args)).toEqual([{ gameId: "ember" }]);
  expect(launcher.dialogs.map((dialog) => dialog.type)).toEqual(["confirm"]);
  expect(await p.locator(".hero [data-action=discard]").count()).toBe(0);
  expect(await badge("Ember Vale").count()).toBe(0);
});

test("screenshots that cannot load leave placeholders, not broken images", async () => {
  for (const n of [1, 2, 3, 4]) suite.catalogue.down(`/art/nova-shot-${n}.svg`);
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await expect.poll(() => p.locator(".screen-placeholder").count()).toBe(4);
  expect(await p.locator(".screen-card img").count()).toBe(0);
  expect(await p.locator(".screen-placeholder").first().getAttribute("aria-label")).toBe("screenshot-0");
});

test("offline, a running game's Play reads Running and Stop ends it, as on the game page", async () => {
  let running: Record<string, unknown> = { nova: { since: "2026-12-16T10:00:00Z" } };
  suite.catalogue.down("/games.json");
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_installed_games") return { nova: NOVA };
    if (name === "get_running_games") return running;
    if (name === "stop_game") running = {};
    return null;
  } });
  const p = launcher.page;
  const item = p.locator(".installed-item", { hasText: "nova" });
  await item.locator("[data-action=play]", { hasText: "Running" }).waitFor();
  expect(await item.locator("[data-action=play]").isDisabled()).toBe(true);
  await item.locator("[data-action=stop]", { hasText: "Stop" }).click();
  await item.locator("[data-action=play]", { hasText: "Play" }).waitFor();
  expect(launcher.callsOf("stop_game").map((call) => call.args)).toEqual([{ gameId: "nova" }]);
});
