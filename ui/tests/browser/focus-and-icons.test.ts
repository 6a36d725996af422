import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

const focused = (launcher: { page: import("playwright-core").Page }) =>
  launcher.page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("data-action") ?? document.activeElement?.tagName);

test("after Install the focus is on Play, after Delete on Install, never on the page's body", async () => {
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
  await expect.poll(() => focused(launcher)).toBe("play");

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
