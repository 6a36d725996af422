import { expect, test } from "vitest";
import { browserSuite, deferred } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

const focused = (launcher: { page: import("playwright-core").Page }) =>
  launcher.page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("data-action") ?? document.activeElement?.tagName);

test("after Install the focus is on Refresh, never on Play; after Delete on Install, never on the page's body", async () => {
  let installed: Record<string, unknown> = {};
  const launcher = await suite.open({
    handler: (name) => {
      if (name === "get_installed_games") return installed;
      if (name === "install_game") installed = { nova: NOVA };
      if (name === "delete_game") installed = {};
      return null;
    },
  });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero [data-action=install]").focus();
  await p.keyboard.press("Enter");
  await p.locator(".status-value", { hasText: "Nova Drift prêt" }).waitFor();
  // a Space pressed now must not start the game
  await expect.poll(() => focused(launcher)).toBe("refresh");

  await p.locator(".hero [data-action=delete]").focus();
  await p.keyboard.press("Enter");
  await p.locator(".status-value", { hasText: "Nova Drift supprimé" }).waitFor();
  await expect.poll(() => focused(launcher)).toBe("install");
  // the keyboard goes on from there
  await p.keyboard.press("Enter");
  await expect.poll(() => launcher.callsOf("install_game").length).toBe(2);
});

test.each(["it", "de", "es"])("in %s, where Update and Refresh read the same, each carries its own icon", async (language) => {
  const launcher = await suite.open({ storage: { launcher_language: language }, handler: (name) => (name === "get_installed_games" ? { nova: { version: "1.9.0" } } : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  const update = p.locator(".hero-actions [data-action=install]");
  const refresh = p.locator(".hero-actions [data-action=refresh]");
  await update.waitFor();
  await expect.poll(() => refresh.isEnabled()).toBe(true);
  expect(await update.textContent()).toBe(await refresh.textContent());
  expect(await update.locator("svg").getAttribute("data-icon")).toBe("update");
  expect(await refresh.locator("svg").getAttribute("data-icon")).toBe("refresh");
  for (const icon of [update.locator("svg"), refresh.locator("svg")]) expect((await icon.boundingBox())?.width).toBeGreaterThan(10);
});

test("the status line settles once the resources folder has opened", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "it" }, handler: (name) => (name === "get_installed_games" ? { nova: NOVA } : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero [data-action=resources]").click();
  await p.locator(".status-value", { hasText: "Risorse aperte : Nova Drift" }).waitFor();
  expect(launcher.callsOf("open_game_resources").map((call) => call.args)).toEqual([{ gameId: "nova" }]);
});

test("a Pause pressed by keyboard leaves the focus on Resume; after Play and after Stop it is on a visible control that starts nothing", async () => {
  let install = deferred();
  let installed: Record<string, unknown> = {};
  let running: Record<string, unknown> = {};
  const launcher = await suite.open({
    handler: (name) => {
      if (name === "get_installed_games") return installed;
      if (name === "install_game") return install.promise;
      if (name === "cancel_install") install.reject("Install paused");
      if (name === "launch_game") running = { nova: { since: "2026-12-16T10:00:00Z" } };
      if (name === "get_running_games") return running;
      if (name === "stop_game") running = {};
      return null;
    },
  });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero [data-action=install]").focus();
  await p.keyboard.press("Enter");
  await launcher.emit("install-progress", { gameId: "nova", phase: "download", receivedBytes: 1024, totalBytes: 4096, entriesDone: 0, entriesTotal: 0 });
  await p.locator("[data-action=pause]").focus();
  await p.keyboard.press("Space");
  await p.locator(".hero [data-action=install]", { hasText: "Reprendre" }).waitFor();
  await expect.poll(() => focused(launcher)).toBe("install");

  install = deferred();
  await p.keyboard.press("Enter");
  installed = { nova: NOVA };
  install.resolve(null);
  await p.locator(".hero [data-action=play]").waitFor();
  await p.locator(".hero [data-action=play]").focus();
  await p.keyboard.press("Enter");
  await launcher.emit("game-started", { gameId: "nova" });
  await p.locator(".hero [data-action=stop]").waitFor();
  await expect.poll(() => focused(launcher)).toBe("refresh");

  await p.locator(".hero [data-action=stop]").focus();
  await p.keyboard.press("Enter");
  await launcher.emit("game-exited", { gameId: "nova", seconds: 5 });
  await p.locator(".hero [data-action=play]:not(:disabled)").waitFor();
  await expect.poll(() => focused(launcher)).toBe("refresh");
});
