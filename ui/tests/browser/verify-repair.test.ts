import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const INSTALLED = { nova: { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" } };

test("an installed game shows its size on disk; Verify files lists the damage and Repair mends it", async () => {
  let report = { checked: 3, damaged: ["data/level1.pak"], missing: ["NovaDrift/nova.sh"] };
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "get_installed_games") return INSTALLED;
    if (name === "get_disk_usage") return { bytes: 5 * 1024 * 1024 };
    if (name === "verify_game") return report;
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator("[data-field=disk-size]", { hasText: "5.0 MB" }).waitFor();

  await p.locator("[data-action=verify]", { hasText: "Verify files" }).click();
  const result = p.locator("[data-field=verify-result]");
  await result.locator("text=Damaged or missing files:").waitFor();
  expect(await result.locator("li").allTextContents()).toEqual(["NovaDrift/nova.sh (missing)", "data/level1.pak"]);
  expect(launcher.callsOf("verify_game").map((c) => c.args)).toEqual([{ gameId: "nova" }]);
  await launcher.screenshot("verify-damaged-1400");

  await p.locator("[data-action=repair]", { hasText: "Repair" }).click();
  await p.locator("[data-field=verify-result]").waitFor({ state: "detached" });
  const manifest = launcher.callsOf("repair_game")[0]?.args.manifest as Record<string, unknown>;
  expect([manifest.id, manifest.version]).toEqual(["nova", "1.10.0"]);

  report = { checked: 3, damaged: [], missing: [] };
  await p.locator("[data-action=verify]").click();
  await p.locator("[data-field=verify-result]", { hasText: "All files are intact." }).waitFor();
  expect(await p.locator("[data-action=repair]").count()).toBe(0);
});

test("before an install the page shows the archive's download size, in the page's language", async () => {
  suite.catalogue.routes.set("/games/ember/ember.zip", () => ({ body: "z".repeat(2 * 1024 * 1024), type: "application/zip" }));
  const launcher = await suite.open({ storage: { launcher_language: "de" } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Ember" }).click();
  const card = p.locator(".info-card", { has: p.locator("[data-field=download-size]") });
  await card.locator("text=Downloadgröße").waitFor();
  // German writes the decimal comma; Intl keeps the number and its unit together
  expect((await card.locator("[data-field=download-size]").textContent())?.replace(/\s/g, " ")).toBe("2,0 MB");
  expect(await p.locator("[data-action=verify]").count()).toBe(0);
});
