import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

test("a failed manifest clears the patch notes that did arrive and hides the install button", async () => {
  suite.catalogue.routes.set("/games/nova/manifest.json", () => ({ status: 500, body: "<h1>Internal error</h1>", type: "text/html" }));
  const launcher = await suite.open({ handler: (name) => (name === "get_installed_games" ? { nova: { version: "1.9.0" } } : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-ghost", { hasText: "Actualiser" }).waitFor();
  // The button can read "Actualiser" before the load has even begun; the
  // failed load's diagnostic marks its end.
  await expect.poll(() => launcher.consoleErrors.some((text) => text.startsWith("LOAD DETAILS ERROR =")), { timeout: 15000 }).toBe(true);
  expect(suite.catalogue.requests.some((r) => r.startsWith("/games/nova/notes.json?t="))).toBe(true);
  expect(await p.locator(".patch-card").count()).toBe(0);
  expect(await p.locator(".right-column .empty-box").textContent()).toBe("Aucune patch note disponible.");
  expect(await p.locator(".info-value").allTextContents()).toEqual(["—", "1.9.0", "—"]);
  expect(await p.locator(".hero-actions .btn").allTextContents()).toEqual(["Jouer", "Actualiser", "Supprimer", "Ressources", "Vérifier les fichiers", "🛒 Boutique"]);
  expect(launcher.consoleErrors.some((text) => text.startsWith("LOAD DETAILS ERROR ="))).toBe(true);
});

test("details of an earlier selection that arrive late are dropped, and install sends the selected game's manifest", async () => {
  const releaseNova = suite.catalogue.held("/games/nova/manifest.json", { id: "nova", version: "9.9.9", exe: "stale.sh", zip: "http://stale/zip" });
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-ghost", { hasText: "Actualisation..." }).waitFor();
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).waitFor();
  releaseNova();
  await launcher.settledAfter("/games/nova/manifest.json");
  expect(await p.locator(".hero h1").textContent()).toBe("Ember Vale");
  expect(await p.locator(".info-value").allTextContents()).toEqual(["0.3.0", "—", "ember/run.sh"]);
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).click();
  await p.locator(".status-value", { hasText: "Ember Vale prêt" }).waitFor();
  expect(launcher.callsOf("install_game").map((call) => call.args)).toEqual([
    { manifest: { id: "ember", version: "0.3.0", exe: "ember/run.sh", zip: `${suite.catalogue.url}/games/ember/ember.zip` } },
  ]);
});

test("the game page shows its fallbacks, the first four screenshots and notes in order; requests carry the time query", async () => {
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).waitFor();
  expect(await p.locator(".hero p").textContent()).toBe("Installe, mets à jour et lance ton jeu en un clic.");
  expect(await p.locator(".game-list-item", { hasText: "Ember Vale" }).locator(".game-list-desc").textContent()).toBe("Jeu disponible");
  expect(await p.locator(".game-list-item", { hasText: "Ember Vale" }).locator(".game-thumb-fallback").textContent()).toBe("EM");
  expect(await p.locator(".hero-bg.hero-gradient").count()).toBe(1);
  expect(await p.locator(".left-column .empty-box").textContent()).toBe("—");
  // Delete is shown but disabled for a game that is not installed, Resources hidden, no shop button
  expect(await p.locator(".hero-actions .btn").allTextContents()).toEqual(["Installer", "Actualiser", "Supprimer"]);
  expect(await p.locator(".hero .btn-danger").isDisabled()).toBe(true);

  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".patch-card").first().waitFor();
  expect(await p.locator(".screen-card img").evaluateAll((imgs) => imgs.map((img) => [img.getAttribute("alt"), img.getAttribute("src")!.split("/").pop()]))).toEqual([
    ["screenshot-0", "nova-shot-1.svg"],
    ["screenshot-1", "nova-shot-2.svg"],
    ["screenshot-2", "nova-shot-3.svg"],
    ["screenshot-3", "nova-shot-4.svg"],
  ]);
  expect(await p.locator(".patch-version").allTextContents()).toEqual(["v1.10.0", "v1.9.0", "v1.2"]);
  expect(await p.locator(".hero-bg").getAttribute("alt")).toBe("Nova Drift");

  await p.locator(".game-list-item", { hasText: "Tidebound" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).waitFor();
  const requests = suite.catalogue.requests.filter((r) => !r.startsWith("/art/"));
  expect(requests[0]).toMatch(/^\/games\.json\?t=\d{13}$/);
  expect(requests).toContainEqual(expect.stringMatching(/^\/games\/tide\/manifest\.json\?channel=stable\?t=\d{13}$/));
  expect(requests.filter((r) => r.startsWith("/games/ember/notes.json"))).toEqual([]);
});

test("an icon or banner that cannot be loaded falls back to the initials tile and the built-in gradient", async () => {
  const url = suite.catalogue.url;
  suite.catalogue.json("/games.json", {
    games: [{ id: "lost", name: "lost art", icon: `${url}/art/missing-icon.png`, banner: `${url}/art/missing-banner.png`, manifestUrl: `${url}/games/ember/manifest.json` }],
  });
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".game-thumb-fallback", { hasText: "LO" }).waitFor();
  await p.locator(".game-list-item").click();
  await p.locator(".hero-bg.hero-gradient").waitFor();
  expect(await p.locator(".hero img").count()).toBe(0);
});
