import { expect, test } from "vitest";
import { LauncherPage, browserSuite, deferred } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
let launcher: LauncherPage;

async function disabledStates(launcher: LauncherPage) {
  return launcher.page.evaluate(() => {
    const state = (selector: string) => Array.from(document.querySelectorAll<HTMLButtonElement | HTMLInputElement | HTMLSelectElement>(selector)).map((el) => el.disabled);
    return {
      search: state(".sidebar-search"),
      home: state(".home-entry"),
      list: state(".game-list-item"),
      language: state(".language-footer-select"),
      hero: state(".hero-actions .btn"),
    };
  });
}

test("an install locks every control until it ends, shows its progress, then offers Play", async () => {
  const install = deferred();
  let installed: Record<string, unknown> = {};
  launcher = await suite.open({ handler: (name) => {
    if (name === "get_installed_games") return installed;
    if (name === "install_game") return install.promise;
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installer" }).click();

  await p.locator(".hero .btn-primary", { hasText: "Installation..." }).waitFor();
  expect(await disabledStates(launcher)).toEqual({
    search: [true],
    home: [true],
    list: [true, true, true],
    language: [true],
    hero: [true, true, true, true],
  });
  expect(await p.locator(".status-value").textContent()).toBe("Installation de Nova Drift...");

  // a second click while busy must not start a second install
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click({ force: true });
  await p.locator(".hero .btn-primary").first().click({ force: true });
  expect(launcher.callsOf("install_game")).toHaveLength(1);
  expect(await p.locator(".hero h1").textContent()).toBe("Nova Drift");

  await launcher.emit("install-progress", { gameId: "nova", phase: "download", receivedBytes: 1048576, totalBytes: 4194304, entriesDone: 0, entriesTotal: 0 });
  await p.locator(".install-progress-details", { hasText: "1,0 Mo / 4,0 Mo · 25 %" }).waitFor();
  expect(await p.locator(".install-progress-track").getAttribute("aria-valuenow")).toBe("25");
  await launcher.emit("install-progress", { gameId: "nova", phase: "unpack", receivedBytes: 4194304, totalBytes: 4194304, entriesDone: 3, entriesTotal: 4 });
  await p.locator(".install-progress-details", { hasText: "3 / 4" }).waitFor();
  await p.locator(".install-progress-phase", { hasText: "Décompression" }).waitFor();
  await launcher.screenshot("install-progress-1400");
  // another game's progress never shows here
  await launcher.emit("install-progress", { gameId: "ember", phase: "download", receivedBytes: 1, totalBytes: 2, entriesDone: 0, entriesTotal: 0 });
  expect(await p.locator(".install-progress-phase").textContent()).toBe("Décompression");

  installed = { nova: { version: "1.10.0", exe_relative_path: "nova.sh", install_dir: "/x/nova" } };
  install.resolve(null);
  await p.locator(".hero .btn-play", { hasText: "Jouer" }).waitFor();
  expect(await p.locator(".install-progress").count()).toBe(0);
  expect(await p.locator(".hero .btn-primary", { hasText: "Installer" }).count()).toBe(0);
  expect(await p.locator(".status-value").textContent()).toBe("Nova Drift prêt");
  expect(launcher.callsOf("install_game")[0].args).toEqual({
    manifest: { id: "nova", version: "1.10.0", exe: "NovaDrift/nova.sh", zip: `${suite.catalogue.url}/games/nova/nova.zip`, extra: { channel: "stable" } },
  });
  expect(Object.values(await disabledStates(launcher)).flat().every((disabled) => disabled === false)).toBe(true);
  // the registry is read at start and after the install
  expect(launcher.callsOf("get_installed_games")).toHaveLength(2);
});

test("a failed install alerts with the translated text and the error, and leaves the game uninstalled", async () => {
  launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "install_game") throw "Archive download failed: 404";
    return name === "get_installed_games" ? {} : null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Install" }).click();
  await p.locator(".status-value", { hasText: "Installation failed : Nova Drift" }).waitFor();
  expect(launcher.dialogs).toEqual([{ type: "alert", message: "Installation failed : Archive download failed: 404" }]);
  expect(launcher.consoleErrors.some((text) => text.startsWith("INSTALL ERROR ="))).toBe(true);
  expect(launcher.callsOf("get_installed_games")).toHaveLength(1);
  expect(await p.locator(".hero .btn-primary", { hasText: "Install" }).isEnabled()).toBe(true);
});

test("an installed game with a different remote version offers Update, not Play", async () => {
  launcher = await suite.open({ handler: (name) => (name === "get_installed_games" ? { nova: { version: "1.9.0", exe_relative_path: "n", install_dir: "/n" } } : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Mettre à jour" }).waitFor();
  const labels = await p.locator(".hero-actions .btn").allTextContents();
  expect(labels).toEqual(["Mettre à jour", "Actualiser", "Supprimer", "Ressources", "Vérifier les fichiers", "🛒 Boutique"]);
  expect(await p.locator(".info-value").allTextContents()).toEqual(["1.10.0", "1.9.0", "NovaDrift/nova.sh"]);
});

test("pause asks the native side, keeps the game uninstalled and offers Resume with what is downloaded", async () => {
  let install = deferred();
  launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_installed_games") return {};
    if (name === "install_game") return install.promise;
    if (name === "cancel_install") install.reject("Install paused");
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Install" }).click();
  await launcher.emit("install-progress", { gameId: "nova", phase: "download", receivedBytes: 3145728, totalBytes: 4194304, entriesDone: 0, entriesTotal: 0, bytesPerSecond: 1048576, secondsLeft: 1, resumedFrom: 0, fraction: 0.5 });
  // the whole install is half done, the download three quarters: the line counts the download
  await p.locator(".install-progress-details", { hasText: "3.0 MB / 4.0 MB · 75% · 1.0 MB/s · 1 sec left" }).waitFor();
  expect(await p.locator(".install-progress-track").getAttribute("aria-valuenow")).toBe("75");
  await p.locator(".install-pause", { hasText: "Pause" }).click();

  await p.locator(".hero .btn-primary", { hasText: "Resume (3.0 MB already downloaded)" }).waitFor();
  expect(launcher.callsOf("cancel_install").map((c) => c.args)).toEqual([{ gameId: "nova" }]);
  expect(await p.locator(".status-value").textContent()).toBe("Installation paused: Nova Drift");
  expect(launcher.dialogs).toEqual([]);
  expect(await p.locator(".install-progress").count()).toBe(0);

  install = deferred();
  await p.locator(".hero .btn-primary", { hasText: "Resume" }).click();
  install.resolve(null);
  await p.locator(".status-value", { hasText: "Nova Drift ready" }).waitFor();
  expect(launcher.callsOf("install_game")).toHaveLength(2);
});

test("closing the window during an install asks first, in the interface language", async () => {
  const install = deferred();
  launcher = await suite.open({ storage: { launcher_language: "de" }, handler: (name) => {
    if (name === "get_installed_games") return {};
    if (name === "install_game") return install.promise;
    return null;
  } });
  const p = launcher.page;
  launcher.confirmAnswer = false;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero .btn-primary", { hasText: "Installieren" }).click();
  await launcher.emit("close-requested", {});
  await p.waitForFunction(() => true);
  expect(launcher.dialogs.map((d) => d.message)).toEqual([
    "Eine Installation läuft. Launcher schließen? Der Download wird später fortgesetzt.",
  ]);
  expect(launcher.callsOf("process:exit")).toHaveLength(0);
  launcher.confirmAnswer = true;
  await launcher.emit("close-requested", {});
  await p.waitForFunction(() => true);
  expect(launcher.calls.map((c) => c.name).slice(-2)).toEqual(["cancel_install", "process:exit"]);
  install.resolve(null);
});
