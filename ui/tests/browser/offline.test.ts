import { expect, test } from "vitest";
import { browserSuite, type LauncherPage } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const REGISTRY = {
  nova: { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" },
  ghost: { version: "0.1.0", exe_relative_path: "ghost.sh", install_dir: "/games/ghost" },
};

function registryHandler(installed: Record<string, unknown>) {
  return (name: string, args: Record<string, unknown>) => {
    if (name === "get_installed_games") return installed;
    if (name === "delete_game") delete installed[args.gameId as string];
    return null;
  };
}

async function panelNames(launcher: LauncherPage) {
  await launcher.page.locator(".offline-panel").waitFor();
  return launcher.page.locator(".installed-name").allTextContents();
}

test("offline with a kept catalogue: the failure table holds, and installed games are named, playable, and the list fills on Retry", async () => {
  const launcher = await suite.open({ handler: registryHandler({ ...REGISTRY }) });
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  expect(await p.locator(".offline-panel").count()).toBe(0);

  suite.catalogue.down("/games.json");
  await p.reload();
  expect(await panelNames(launcher)).toEqual(["ghost", "Nova Drift"]);
  // what the failure table says stays as it is
  expect(await p.locator(".game-list .empty-box").textContent()).toBe("Aucun jeu trouvé");
  expect(await p.locator(".welcome-card").count()).toBe(1);
  await p.locator(".status-value", { hasText: "Impossible de charger le serveur" }).waitFor();
  expect(launcher.consoleErrors.some((text) => text.startsWith("LOAD GAMES ERROR ="))).toBe(true);
  expect(await p.locator(".offline-notice h2").textContent()).toBe("Hors ligne");
  // pictured from the kept catalogue; a game it never knew gets the tile of its identifier
  expect(await p.locator(".installed-item", { hasText: "Nova Drift" }).locator(".game-thumb img").getAttribute("src")).toBe(`${suite.catalogue.url}/art/nova-icon.svg`);
  expect(await p.locator(".installed-item", { hasText: "ghost" }).locator(".game-thumb-fallback").textContent()).toBe("GH");
  await launcher.screenshot("offline-kept-catalogue-1400");

  await p.locator(".installed-item", { hasText: "Nova Drift" }).locator(".btn-play").click();
  await p.locator(".status-value", { hasText: "Nova Drift lancé" }).waitFor();
  expect(launcher.callsOf("launch_game").map((call) => call.args)).toEqual([{ gameId: "nova" }]);

  const marker = await p.evaluate(() => ((window as unknown as { stayed: number }).stayed = 42));
  standardCatalogue(suite.catalogue);
  await p.locator(".offline-notice .btn", { hasText: "Réessayer" }).click();
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).waitFor();
  expect(await p.locator(".offline-panel").count()).toBe(0);
  expect(await p.locator(".status-value").textContent()).toBe("Bibliothèque chargée");
  expect(await p.evaluate(() => (window as unknown as { stayed: number }).stayed)).toBe(marker);
  // coming back is no restart: the self-update ran once per page load, no more
  expect(launcher.callsOf("updater:check")).toHaveLength(2);
});

test("offline with nothing kept: games go by their identifier; Resources and Delete work as on the game page", async () => {
  suite.catalogue.down("/games.json");
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: registryHandler({ ...REGISTRY }) });
  const p = launcher.page;
  expect(await panelNames(launcher)).toEqual(["ghost", "nova"]);
  expect(await p.locator(".installed-title").textContent()).toBe("Installed games");
  await launcher.screenshot("offline-nothing-kept-1400");

  await p.locator(".installed-item", { hasText: "nova" }).locator(".btn-ghost", { hasText: "Resources" }).click();
  await p.locator(".status-value", { hasText: "Resources opened : nova" }).waitFor();
  expect(launcher.callsOf("open_game_resources").map((call) => call.args)).toEqual([{ gameId: "nova" }]);

  await p.locator(".installed-item", { hasText: "ghost" }).locator(".btn-danger").click();
  await p.locator(".status-value", { hasText: "ghost deleted" }).waitFor();
  expect(launcher.dialogs).toEqual([{ type: "confirm", message: "Delete this game from this PC? ghost" }]);
  expect(await p.locator(".installed-name").allTextContents()).toEqual(["nova"]);
  // the row is gone with its button: the focus goes to the next game's controls (not its Play), not to the page's body
  expect(await p.evaluate(() => document.activeElement?.getAttribute("data-game"))).toBe("nova");
  expect(await p.evaluate(() => document.activeElement?.getAttribute("data-action"))).toBe("resources");
});

test("the page asks again every 30 seconds and fills the list quietly once the server answers", async () => {
  suite.catalogue.down("/games.json");
  const launcher = await suite.open({ fakeClock: true, handler: registryHandler({ nova: REGISTRY.nova }) });
  const p = launcher.page;
  await panelNames(launcher);
  const asked = () => suite.catalogue.requests.filter((path) => path.startsWith("/games.json")).length;
  expect(asked()).toBe(1);
  await p.clock.runFor(30_000);
  await expect.poll(asked).toBe(2);
  expect(await p.locator(".offline-panel").count()).toBe(1);

  standardCatalogue(suite.catalogue);
  await p.clock.runFor(30_000);
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).waitFor();
  expect(await p.locator(".offline-panel").count()).toBe(0);
  expect(asked()).toBe(3);
  // and stops asking once it has the catalogue
  await p.clock.runFor(90_000);
  expect(asked()).toBe(3);
  expect(launcher.dialogs).toEqual([]);
});
