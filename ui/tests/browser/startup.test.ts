import { expect, test } from "vitest";
import { browserSuite, deferred } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

test("the self-update starts only after the registry and the catalogue, and reports its progress", async () => {
  const registry = deferred();
  const download = deferred();
  const launcher = await suite.open({
    handler: (name) => {
      if (name === "get_installed_games") return registry.promise;
      if (name === "updater:check") return { version: "2.1.0", currentVersion: "2.0.0" };
      if (name === "updater:download_and_install") return download.promise;
      return null;
    },
  });
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  expect(launcher.callsOf("updater:check")).toHaveLength(0);
  registry.resolve({});
  await p.locator(".status-value", { hasText: "Mise à jour trouvée : 2.1.0" }).waitFor();
  await launcher.emit("updater-download", { event: "started", contentLength: 1000 });
  await launcher.emit("updater-download", { event: "progress", chunkLength: 400 });
  await p.locator(".status-value", { hasText: "Téléchargement : 400/1000" }).waitFor();
  await launcher.emit("updater-waiting", { runningInstalls: 1 });
  await p.locator(".status-value", { hasText: "Mise à jour du launcher en attente de la fin de l’installation en cours..." }).waitFor();
  await launcher.emit("updater-download", { event: "finished" });
  await p.locator(".status-value", { hasText: "Téléchargement terminé" }).waitFor();
  // the screen stays usable meanwhile
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).waitFor();
  download.resolve(null);
  await p.locator(".status-value", { hasText: "Installation de la mise à jour..." }).waitFor();
  await p.waitForFunction(() => true);
  expect(launcher.calls.map((c) => c.name).filter((n) => n.includes(":"))).toEqual(["updater:check", "updater:download_and_install", "process:restart"]);
  expect(launcher.dialogs).toEqual([]);
});

test("a failing check alerts with its error; a failing registry and catalogue leave an empty, working screen", async () => {
  suite.catalogue.routes.set("/games.json", () => ({ status: 502, body: "Bad gateway", type: "text/plain" }));
  const launcher = await suite.open({
    handler: (name) => {
      if (name === "get_installed_games") throw "Invalid registry: expected value at line 1 column 1";
      if (name === "updater:check") throw "Could not fetch a valid release JSON from the remote";
      return null;
    },
  });
  const p = launcher.page;
  await p.locator(".status-value", { hasText: "Impossible de charger le serveur" }).waitFor();
  expect(await p.locator(".game-list .empty-box").textContent()).toBe("Aucun jeu trouvé");
  expect(await p.locator(".welcome-card").count()).toBe(1);
  await p.waitForFunction(() => true);
  expect(launcher.dialogs.at(-1)).toEqual({ type: "alert", message: "Erreur update: Could not fetch a valid release JSON from the remote" });
  for (const label of ["LOAD GAMES ERROR =", "GET INSTALLED ERROR =", "UPDATE LAUNCHER ERROR ="]) {
    expect(launcher.consoleErrors.some((text) => text.startsWith(label)), label).toBe(true);
  }
});

test("a catalogue answered with 404 and a JSON body lists its games; without a bridge the page still renders", async () => {
  suite.catalogue.json("/games.json", { games: [{ id: "solo", name: "Solo", manifestUrl: `${suite.catalogue.url}/nope.json` }] }, 404);
  const launcher = await suite.open();
  await launcher.page.locator(".game-list-name", { hasText: "Solo" }).waitFor();

  const bare = await suite.browser.newPage();
  const logged: string[] = [];
  bare.on("console", (message) => logged.push(message.text()));
  await bare.goto(suite.pageUrl);
  await bare.locator(".welcome-card h1", { hasText: "Bienvenue sur Corvelle" }).waitFor();
  await bare.waitForFunction(() => true);
  expect(logged).toContain("GET INSTALLED ERROR = Corvelle launcher bridge unavailable: this page only works inside the launcher");
  await bare.close();
});
