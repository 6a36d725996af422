import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const INSTALLED = { nova: { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" } };

test("declining the delete confirmation calls nothing and changes nothing", async () => {
  const launcher = await suite.open({ handler: (name) => (name === "get_installed_games" ? INSTALLED : null) });
  launcher.confirmAnswer = false;
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-play").waitFor();
  const before = launcher.calls.length;
  await p.locator(".hero .btn-danger").click();
  expect(launcher.dialogs).toEqual([{ type: "confirm", message: "Supprimer ce jeu de ce PC ? Nova Drift" }]);
  expect(launcher.calls.length).toBe(before);
  expect(await p.locator(".hero .btn-danger").textContent()).toBe("Supprimer");
  expect(await p.locator(".hero .btn-play").isEnabled()).toBe(true);
});

test("an accepted delete removes the game and reloads the registry; a failing one alerts and keeps it", async () => {
  let installed: Record<string, unknown> = INSTALLED;
  let deletes = 0;
  const launcher = await suite.open({ storage: { launcher_language: "de" }, handler: (name) => {
    if (name === "get_installed_games") return installed;
    if (name === "delete_game" && ++deletes === 1) throw "Zugriff verweigert (os error 13)";
    if (name === "delete_game") installed = {};
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-play", { hasText: "Spielen" }).waitFor();

  await p.locator(".hero .btn-danger").click();
  await p.locator(".status-value", { hasText: "Löschen fehlgeschlagen : Nova Drift" }).waitFor();
  expect(launcher.dialogs.map((d) => d.message)).toEqual(["Dieses Spiel von diesem PC löschen? Nova Drift", "Löschen fehlgeschlagen : Zugriff verweigert (os error 13)"]);
  expect(launcher.callsOf("get_installed_games")).toHaveLength(1);
  expect(launcher.consoleErrors.some((text) => text.startsWith("DELETE ERROR ="))).toBe(true);

  await p.locator(".hero .btn-danger").click();
  await p.locator(".status-value", { hasText: "Nova Drift gelöscht" }).waitFor();
  expect(launcher.callsOf("delete_game").map((c) => c.args)).toEqual([{ gameId: "nova" }, { gameId: "nova" }]);
  expect(await p.locator(".hero-actions .btn").allTextContents()).toEqual(["Installieren", "Aktualisieren", "Löschen", "🛒 Shop"]);
});

test("play, resources and links reach their commands; their failures show as the screen says", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_installed_games") return INSTALLED;
    if (name === "launch_game") throw "Executable not found: /games/nova/NovaDrift/nova.sh";
    if (name === "open_game_resources") throw "Resources folder not found";
    if (name === "opener:open_url") throw "Not allowed to open url https://shop.example/nova";
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-play", { hasText: "Play" }).click();
  await p.locator(".status-value", { hasText: "Launch failed : Nova Drift" }).waitFor();
  await p.locator(".hero .btn-ghost", { hasText: "Resources" }).click();
  await p.locator(".status-value", { hasText: "Unable to open resources : Nova Drift" }).waitFor();
  await p.locator(".hero .btn-primary", { hasText: "🛒 Shop" }).click();
  await p.locator(".home-entry").click();
  await p.locator(".welcome-actions .btn-secondary", { hasText: "Discord" }).click();
  await p.locator(".welcome-card").waitFor();
  expect(launcher.dialogs.map((d) => d.message)).toEqual([
    "Launch failed : Executable not found: /games/nova/NovaDrift/nova.sh",
    "Unable to open resources : Resources folder not found",
  ]);
  expect(launcher.callsOf("launch_game")[0].args).toEqual({ gameId: "nova" });
  expect(launcher.callsOf("open_game_resources")[0].args).toEqual({ gameId: "nova" });
  expect(launcher.callsOf("opener:open_url").map((c) => c.args)).toEqual([{ url: "https://shop.example/nova" }, { url: "https://community.example/" }]);
  await p.waitForFunction(() => true); // one more round trip lets the last console message arrive
  expect(launcher.consoleErrors.filter((text) => text.startsWith("Erreur ouverture lien:"))).toHaveLength(2);
  expect(launcher.consoleErrors.some((text) => text.startsWith("LAUNCH ERROR ="))).toBe(true);
  expect(launcher.consoleErrors.some((text) => text.startsWith("OPEN RESOURCES ERROR ="))).toBe(true);
  // launching and opening resources do not reload the registry
  expect(launcher.callsOf("get_installed_games")).toHaveLength(1);
});

test("refresh reloads details and registry but never the catalogue; search filters without touching the selection", async () => {
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".patch-card").first().waitFor();
  suite.catalogue.json("/games/nova/manifest.json", { id: "nova", version: "1.11.0", exe: "NovaDrift/nova.sh", zip: "http://z/z.zip" });
  await p.locator(".hero .btn-ghost", { hasText: "Actualiser" }).click();
  await p.locator(".status-value", { hasText: "Nova Drift actualisé" }).waitFor();
  expect(await p.locator(".info-value").first().textContent()).toBe("1.11.0");
  expect(suite.catalogue.requests.filter((r) => r.startsWith("/games.json"))).toHaveLength(1);
  expect(launcher.callsOf("get_installed_games")).toHaveLength(2);
  expect(launcher.dialogs).toEqual([]);

  await p.locator(".sidebar-search").fill("  NEON ");
  expect(await p.locator(".game-list-name").allTextContents()).toEqual(["Nova Drift"]);
  await p.locator(".sidebar-search").fill("storms");
  expect(await p.locator(".game-list-name").allTextContents()).toEqual(["Tidebound Chronicles of the Very Long Title"]);
  expect(await p.locator(".hero h1").textContent()).toBe("Nova Drift");
  await p.locator(".sidebar-search").fill("nothing like this");
  expect(await p.locator(".game-list .empty-box").textContent()).toBe("Aucun jeu trouvé");
});
