import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

const stored = (launcher: { page: import("playwright-core").Page }) => launcher.page.evaluate(() => localStorage.getItem("launcher_language"));

test("the screen starts in French, stores it, switches language at once and keeps the choice across a reload", async () => {
  const launcher = await suite.open();
  const p = launcher.page;
  await p.locator(".status-value", { hasText: "Bibliothèque chargée" }).waitFor();
  expect(await stored(launcher)).toBe("fr");
  expect(await p.locator(".welcome-card h1").textContent()).toBe("Bienvenue sur Corvelle");
  expect(await p.locator(".language-footer-select option").allTextContents()).toEqual(["Français", "English", "Italiano", "Deutsch", "Español"]);

  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".patch-card").first().waitFor();
  await p.locator(".language-footer-select").selectOption("de");
  await p.locator(".hero .btn-primary", { hasText: "Installieren" }).waitFor();
  await expect.poll(() => stored(launcher), { timeout: 10000 }).toBe("de");
  // notes follow the language: 1.10.0 has German notes, the others fall back to French, then English
  expect(await p.locator(".patch-notes").allTextContents()).toEqual(["Nachtmodus", "Nouvelles pistes", "First public build"]);
  expect(await p.locator(".panel-header h2").allTextContents()).toEqual(["Informationen", "Aperçu", "Patch Notes"]);
  expect(await p.locator(".sidebar-search").getAttribute("placeholder")).toBe("Spiel suchen...");
  expect(await p.locator(".brand-title").textContent()).toBe("Corvelle");
  // a status text composed before the change keeps its language
  expect(await p.locator(".status-value").textContent()).toBe("Bibliothèque chargée");

  await p.reload();
  await p.locator(".welcome-card h1", { hasText: "Willkommen bei Corvelle" }).waitFor();
  expect(await p.locator(".language-footer-select").inputValue()).toBe("de");
  await p.locator(".status-value", { hasText: "Bibliothek geladen" }).waitFor();
});

test.each([
  ["a sixth language", "pt"],
  ["an upper-case code", "EN"],
])("%s in storage starts in French and is replaced by fr", async (_what, value) => {
  const launcher = await suite.open({ storage: { launcher_language: value } });
  await launcher.page.locator(".home-entry-text", { hasText: "Accueil" }).waitFor();
  await launcher.page.waitForFunction(() => localStorage.getItem("launcher_language") === "fr");
});

test("italian shows the same word on update and refresh, told apart by style and place", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "it" }, handler: (name) => (name === "get_installed_games" ? { nova: { version: "1.0.0" } } : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Aggiorna" }).waitFor();
  const buttons = await p.locator(".hero-actions .btn").evaluateAll((els) => els.map((el) => [el.className, el.textContent]));
  expect(buttons.slice(0, 2)).toEqual([
    ["btn btn-primary", "Aggiorna"],
    // the ghost Refresh may show its icon alone while a game runs
    ["btn btn-ghost btn-collapsible", "Aggiorna"],
  ]);
});
