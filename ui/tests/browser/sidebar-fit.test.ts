import { expect, test } from "vitest";
import { browserSuite, deferred } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const LANGUAGES = ["fr", "en", "it", "de", "es"];
const PARTS = [".brand", ".sidebar-search", ".home-entry", ".library-block", ".sidebar-status", ".sidebar-footer"];

type Box = { x: number; y: number; width: number; height: number };
const overlaps = (a: Box, b: Box) => a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
const inside = (inner: Box, outer: Box) =>
  inner.x >= outer.x - 0.5 && inner.y >= outer.y - 0.5 && inner.x + inner.width <= outer.x + outer.width + 0.5 && inner.y + inner.height <= outer.y + outer.height + 0.5;

test.each([
  [700, 600],
  [980, 600],
  [900, 500],
])("at %i × %i no part of the side bar overlaps another or leaves it, in every language", async (width, height) => {
  // the longest status text the page composes: the self-update waiting for an install
  const download = deferred();
  const launcher = await suite.open({
    width,
    height,
    handler: (name) => {
      if (name === "updater:check") return { version: "2.1.0" };
      if (name === "updater:download_and_install") return download.promise;
      return name === "get_installed_games" ? {} : null;
    },
  });
  const p = launcher.page;
  await p.locator(".game-list-item").first().waitFor();
  await p.locator(".status-value", { hasText: "Mise à jour trouvée" }).waitFor();
  await launcher.emit("updater-waiting", { runningInstalls: 1 });
  for (const language of LANGUAGES) {
    await p.locator(".language-footer-select").selectOption(language);
    await p.evaluate(() => document.fonts.ready);
    const boxes = await p.evaluate((parts) => {
      const rect = (selector: string) => document.querySelector(selector)!.getBoundingClientRect().toJSON() as Box;
      return { sidebar: rect(".sidebar"), parts: parts.map((part) => [part, rect(part)] as const) };
    }, PARTS);
    for (const [name, part] of boxes.parts) {
      expect(inside(part, boxes.sidebar), `${name} inside the side bar (${language})`).toBe(true);
      for (const [otherName, other] of boxes.parts) {
        if (name < otherName) expect(overlaps(part, other), `${name} over ${otherName} (${language})`).toBe(false);
      }
    }
    if (language === "de") await launcher.screenshot(`sidebar-fit-${width}x${height}-de`);
  }
  download.resolve(null);
});
