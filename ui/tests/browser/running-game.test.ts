import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const INSTALLED = { nova: { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" } };

test("while the game runs Play reads as running and is disabled, Stop ends it, and the playtime shows", async () => {
  let stats: Record<string, unknown> = { nova: { seconds: 12 * 3600 + 5 * 60, lastPlayed: "2026-12-15T20:00:00Z" } };
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_installed_games") return INSTALLED;
    if (name === "get_play_stats") return stats;
    if (name === "launch_game") void launcher.emit("game-started", { gameId: "nova" });
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator("[data-field=playtime]", { hasText: "12 hr 5 min" }).waitFor();
  expect(await p.locator("[data-field=last-played]").textContent()).toContain("2026");

  await p.locator(".hero .btn-play", { hasText: "Play" }).dblclick();
  await p.locator(".hero .btn-play", { hasText: "Running" }).waitFor();
  expect(await p.locator(".hero .btn-play").isDisabled()).toBe(true);
  expect(await p.locator("[data-action=delete]").isDisabled()).toBe(true);
  expect(launcher.callsOf("launch_game")).toHaveLength(1);

  stats = { nova: { seconds: 12 * 3600 + 9 * 60, lastPlayed: "2026-12-16T12:00:00Z" } };
  await p.locator("[data-action=stop]", { hasText: "Stop" }).click();
  expect(launcher.callsOf("stop_game").map((c) => c.args)).toEqual([{ gameId: "nova" }]);
  await launcher.emit("game-exited", { gameId: "nova", seconds: 240 });
  await p.locator(".hero .btn-play", { hasText: "Play" }).waitFor();
  expect(await p.locator("[data-action=stop]").count()).toBe(0);
  await p.locator("[data-field=playtime]", { hasText: "12 hr 9 min" }).waitFor();
});
