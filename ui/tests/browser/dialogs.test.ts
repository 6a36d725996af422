import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

// The shell draws these dialogs with its own title and buttons; their texts are the page's, in the interface language.
const TEXTS = [
  ["fr", "Supprimer ce jeu de ce PC ? Nova Drift", "Lancement impossible : Executable not found"],
  ["en", "Delete this game from this PC? Nova Drift", "Launch failed : Executable not found"],
  ["it", "Eliminare questo gioco da questo PC? Nova Drift", "Avvio impossibile : Executable not found"],
  ["de", "Dieses Spiel von diesem PC löschen? Nova Drift", "Start fehlgeschlagen : Executable not found"],
  ["es", "¿Eliminar este juego de este PC? Nova Drift", "Inicio imposible : Executable not found"],
];

test("the confirmation and the alerts speak the interface language, and the root element tells the shell which", async () => {
  const launcher = await suite.open({
    handler: (name) => {
      if (name === "get_installed_games") return { nova: { version: "1.10.0" } };
      if (name === "launch_game") throw "Executable not found";
      return null;
    },
  });
  launcher.confirmAnswer = false;
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  for (const [language, confirm, alert] of TEXTS) {
    await p.locator(".language-footer-select").selectOption(language);
    await expect.poll(() => p.evaluate(() => document.documentElement.lang)).toBe(language);
    launcher.dialogs.length = 0;
    await p.locator(".hero .btn-danger").click();
    await p.locator(".hero .btn-play").click();
    await expect.poll(() => launcher.dialogs.length).toBe(2);
    expect(launcher.dialogs).toEqual([
      { type: "confirm", message: confirm },
      { type: "alert", message: alert },
    ]);
  }
});
