import { expect, test } from "vitest";
import { browserSuite } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);

test("the first start after a self-update says once which version the launcher now is", async () => {
  // the page last ran under 1.9.0; the bridge now says 2.0.0
  const launcher = await suite.open({ storage: { launcher_language: "de", launcher_last_version: "1.9.0" } });
  const p = launcher.page;
  await p.locator(".updated-notice", { hasText: "Aktualisiert auf 2.0.0" }).waitFor();
  await p.reload();
  await p.locator(".game-list-item").first().waitFor();
  expect(await p.locator(".updated-notice").count()).toBe(0);
});

test("the side bar's About shows the version in a dialog whose one button has the focus and closes it", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "it" } });
  const p = launcher.page;
  await p.locator(".about-entry", { hasText: "v2.0.0" }).click();
  await p.locator(".about-dialog [data-field=launcher-version]", { hasText: "Versione 2.0.0" }).waitFor();
  expect(await p.evaluate(() => document.activeElement?.textContent)).toBe("Chiudi");
  await p.keyboard.press("Escape");
  await p.locator(".about-dialog").waitFor({ state: "detached" });
});
