import { expect, test } from "vitest";
import { browserSuite, type LauncherPage } from "./harness";
import { standardCatalogue } from "./fixtures";

// eight games: the library has more than a short window can show
const suite = browserSuite((server) => {
  const { nova, ember, tide } = standardCatalogue(server);
  const more = ["Ashen Reach", "Brightwater", "Cinder Peak", "Dune Relay", "Ironwood Rally"].map((name, index) => ({
    id: `extra-${index}`,
    name,
    shortDescription: "A game of the studio's back catalogue.",
    manifestUrl: `${server.url}/games/ember/manifest.json`,
  }));
  server.json("/games.json", { games: [nova, ember, tide, ...more] });
});
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

/** Library entries shown whole inside the list's visible part. */
function wholeEntries(launcher: LauncherPage) {
  return launcher.page.evaluate(() => {
    const list = document.querySelector(".game-list")!.getBoundingClientRect();
    return [...document.querySelectorAll(".game-list-item")].filter((item) => {
      const box = item.getBoundingClientRect();
      return box.top >= list.top - 1 && box.bottom <= list.bottom + 1 && box.bottom <= window.innerHeight;
    }).length;
  });
}

test.each([
  [800, 600],
  [1024, 700],
])("at %i × %i at least five games show whole and the status box is never cut", async (width, height) => {
  const launcher = await suite.open({ width, height });
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  await p.evaluate(() => document.fonts.ready);
  await launcher.screenshot(`library-${width}x${height}`);
  expect(await wholeEntries(launcher)).toBeGreaterThanOrEqual(5);
  const status = await p.locator(".sidebar-status").evaluate((el) => {
    const box = el.getBoundingClientRect();
    const sidebar = el.closest(".sidebar")!.getBoundingClientRect();
    return { inside: box.top >= sidebar.top && box.bottom <= sidebar.bottom + 0.5 && box.bottom <= window.innerHeight, whole: el.scrollHeight <= el.clientHeight + 1 };
  });
  expect(status).toEqual({ inside: true, whole: true });
});

test.each([
  [1400, 900],
  [1024, 700],
])("at %i × %i a running game's buttons stay on one row, Stop unlike Delete, and a file check's result leaves them where they were", async (width, height) => {
  const launcher = await suite.open({ width, height, handler: (name) => {
    if (name === "get_installed_games") return { nova: NOVA };
    if (name === "get_running_games") return { nova: { since: "2026-12-16T10:00:00Z" } };
    if (name === "verify_game") return { checked: 40, damaged: Array.from({ length: 12 }, (_, i) => `data/pack-${i}.bin`), missing: [] };
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero [data-action=stop]").waitFor();
  await p.evaluate(() => document.fonts.ready);
  await launcher.screenshot(`running-${width}x${height}`);
  const rows = await p.locator(".hero-actions .btn").evaluateAll((buttons) => new Set(buttons.map((button) => Math.round(button.getBoundingClientRect().top))).size);
  expect(rows).toBe(1);
  const look = (selector: string) => p.locator(selector).evaluate((el) => getComputedStyle(el).backgroundImage + getComputedStyle(el).backgroundColor);
  expect(await look(".hero [data-action=stop]")).not.toBe(await look(".hero [data-action=delete]"));

  const before = (await p.locator(".hero-actions").boundingBox())!;
  await p.locator(".hero [data-action=verify]").click();
  await p.locator("[data-field=verify-result]", { hasText: "pack-11" }).waitFor();
  expect((await p.locator(".hero-actions").boundingBox())!.y).toBe(before.y);
  await launcher.screenshot(`verify-result-${width}x${height}`);
});
