import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

// What get_installed_games answers for a registry cut short, and for one that
// starts with the byte-order mark Notepad writes.
const UNREADABLE = [
  { name: "truncated", error: "EOF while parsing an object at line 3 column 20", language: "fr", title: "Impossible de lire la liste des jeux installés (installed.json)" },
  { name: "byte-order mark", error: "expected value at line 1 column 1", language: "de", title: "Die Liste der installierten Spiele kann nicht gelesen werden (installed.json)" },
];

test.each(UNREADABLE)("a registry that cannot be read ($name) is said at start, beside what the failure table shows", async ({ error, language, title }) => {
  let registryError: string | null = error;
  const launcher = await suite.open({
    storage: { launcher_language: language },
    handler: (name) => {
      if (name === "get_installed_games") {
        if (registryError) throw registryError;
        return { nova: { version: "1.10.0" } };
      }
      return null;
    },
  });
  const p = launcher.page;
  const notice = p.locator(".registry-notice");
  await notice.waitFor();
  expect(await notice.locator(".notice-title").textContent()).toBe(title);
  expect(await notice.locator(".notice-detail").textContent()).toBe(error);
  expect(launcher.consoleErrors.some((text) => text.startsWith("GET INSTALLED ERROR ="))).toBe(true);
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: language === "fr" ? "Installer" : "Installieren" }).waitFor();
  await launcher.screenshot(`registry-unreadable-${language}`);
  // once the file is mended, the next reload of the registry clears the notice
  registryError = null;
  await p.locator(".hero .btn-ghost[data-action=refresh]").click();
  await p.locator(".hero .btn-play").waitFor();
  expect(await notice.count()).toBe(0);
});

test("a manifest that cannot be loaded is said on the game page, and Retry loads it once the server serves it", async () => {
  suite.catalogue.routes.set("/games/ember/manifest.json", () => ({ status: 500, body: "<h1>Internal error</h1>", type: "text/html" }));
  const launcher = await suite.open({ storage: { launcher_language: "es" } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  const line = p.locator(".hero .details-error");
  await line.waitFor();
  expect(await line.locator(".details-error-text").textContent()).toBe("No se pudieron cargar los detalles de este juego.");
  // the failure table's row stays as it is
  expect(await p.locator(".hero-actions .btn").allTextContents()).toEqual(["Actualizar", "Eliminar"]);
  await launcher.screenshot("details-unavailable-es");

  suite.catalogue.json("/games/ember/manifest.json", { id: "ember", version: "0.3.0", exe: "ember/run.sh", zip: `${suite.catalogue.url}/games/ember/ember.zip` });
  await line.locator(".btn", { hasText: "Reintentar" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Instalar" }).waitFor();
  expect(await line.count()).toBe(0);
  expect(await p.locator(".info-value").first().textContent()).toBe("0.3.0");
});
