import { expect, test } from "vitest";
import { browserSuite, type LauncherPage } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite(standardCatalogue);
const INSTALLED = { tide: { version: "1.0.0", exe_relative_path: "x", install_dir: "/g/tide" } };

async function box(launcher: LauncherPage, selector: string) {
  const found = await launcher.page.locator(selector).first().boundingBox();
  if (!found) throw new Error(`${selector} is not shown`);
  return found;
}

async function openGame(launcher: LauncherPage, name: string) {
  await launcher.page.locator(".game-list-item", { hasText: name }).click();
  await launcher.page.locator(".hero .btn-ghost", { hasText: "Actualiser" }).waitFor();
  await launcher.page.evaluate(() => document.fonts.ready);
}

test("wide window: side bar beside the content, dashboard in two columns, nothing scrolls as a whole", async () => {
  const launcher = await suite.open({ width: 1400, height: 900, handler: (n) => (n === "get_installed_games" ? INSTALLED : null) });
  await launcher.page.locator(".game-list-item").first().waitFor();
  await launcher.screenshot("welcome-1400");
  await openGame(launcher, "Nova Drift");
  const sidebar = await box(launcher, ".sidebar");
  expect(sidebar.width).toBe(340);
  expect(sidebar.height).toBe(900);
  const [left, right] = [await box(launcher, ".left-column"), await box(launcher, ".right-column")];
  expect(left.y).toBe(right.y);
  expect(left.width / right.width).toBeCloseTo(1.1, 1);
  expect(await launcher.page.evaluate(() => [document.documentElement.scrollHeight, window.innerHeight])).toEqual([900, 900]);
  await launcher.screenshot("game-1400");
  // a long executable breaks inside the card instead of widening the panel
  await openGame(launcher, "Tidebound");
  const exe = await box(launcher, ".info-card-full .info-value");
  const panel = await box(launcher, ".left-column .panel");
  expect(exe.x + exe.width).toBeLessThanOrEqual(panel.x + panel.width);
  // the name wraps, the description is cut after two lines
  const desc = await launcher.page.locator(".game-list-item", { hasText: "Tidebound" }).locator(".game-list-desc").evaluate((el) => [el.clientHeight, el.scrollHeight, parseFloat(getComputedStyle(el).lineHeight)]);
  expect(desc[0]).toBeLessThanOrEqual(Math.ceil(desc[2] * 2));
  expect(desc[1]).toBeGreaterThan(desc[0]);
  await launcher.screenshot("game-long-names-1400");
});

test("every empty box has its 18px margin, the game list's included", async () => {
  const launcher = await suite.open({ width: 1400, height: 900 });
  await openGame(launcher, "Ember Vale");
  await launcher.page.locator(".sidebar-search").fill("nothing like this");
  for (const selector of [".game-list .empty-box", ".left-column .empty-box", ".right-column .empty-box"]) {
    const style = await launcher.page.locator(selector).evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.marginTop, s.marginRight, s.marginBottom, s.marginLeft, s.paddingTop, s.borderTopLeftRadius];
    });
    expect(style, selector).toEqual(["18px", "18px", "18px", "18px", "18px", "18px"]);
  }
  await launcher.screenshot("empty-boxes-1400");
});

test("1100 px: the dashboard becomes one column", async () => {
  const launcher = await suite.open({ width: 1100, height: 900 });
  await openGame(launcher, "Nova Drift");
  const [left, right] = [await box(launcher, ".left-column"), await box(launcher, ".right-column")];
  expect(right.y).toBeGreaterThan(left.y + left.height);
  await launcher.screenshot("game-1100");
});

test("900 px: the side bar sits above the content, at most 46% high, and both scroll on their own", async () => {
  const launcher = await suite.open({ width: 900, height: 800 });
  await launcher.page.locator(".game-list-item").first().waitFor();
  await launcher.screenshot("welcome-900");
  await openGame(launcher, "Nova Drift");
  const [sidebar, content] = [await box(launcher, ".sidebar"), await box(launcher, ".content")];
  expect(sidebar.width).toBe(900);
  expect(sidebar.height).toBeLessThanOrEqual(800 * 0.46 + 1);
  expect(content.y).toBeCloseTo(sidebar.y + sidebar.height, 0);
  expect(content.y + content.height).toBeCloseTo(800, 0);
  // every part of the side bar stays inside it; the list is what gives way, and scrolls
  for (const part of [".brand", ".sidebar-search", ".home-entry", ".sidebar-status", ".sidebar-footer", ".game-list"]) {
    const inner = await box(launcher, part);
    expect(inner.y + inner.height, part).toBeLessThanOrEqual(sidebar.y + sidebar.height);
  }
  expect((await box(launcher, ".game-list")).height).toBeGreaterThan(150);
  expect(await launcher.page.locator(".game-list").evaluate((el) => el.scrollHeight > el.clientHeight)).toBe(true);
  const scrolls = await launcher.page.evaluate(() => {
    const content = document.querySelector(".content")!;
    return { content: content.scrollHeight > content.clientHeight, page: document.documentElement.scrollHeight <= window.innerHeight };
  });
  expect(scrolls).toEqual({ content: true, page: true });
  await launcher.screenshot("game-900");
});

test("700 px: hero buttons take the full width, one under the other", async () => {
  const launcher = await suite.open({ width: 700, height: 900, handler: (n) => (n === "get_installed_games" ? { nova: { version: "1.0" } } : null) });
  await launcher.page.locator(".game-list-item").first().waitFor();
  await launcher.screenshot("welcome-700");
  await openGame(launcher, "Nova Drift");
  const buttons = await launcher.page.locator(".hero-actions .btn").evaluateAll((els) => els.map((el) => el.getBoundingClientRect().toJSON() as DOMRect));
  expect(buttons.length).toBe(6);
  const actions = await box(launcher, ".hero-actions");
  for (const [i, button] of buttons.entries()) {
    expect(button.width).toBeCloseTo(actions.width, 0);
    if (i > 0) expect(button.y).toBeGreaterThan(buttons[i - 1].y);
  }
  const cards = await launcher.page.locator(".info-card").evaluateAll((els) => els.map((el) => el.getBoundingClientRect().x));
  expect(new Set(cards).size).toBe(1);
  await launcher.screenshot("game-700");
});

test("every control is reachable with Tab and shows a focus ring", async () => {
  const launcher = await suite.open({ width: 1400, height: 900, handler: (n) => (n === "get_installed_games" ? { nova: { version: "1.10.0" } } : null) });
  const p = launcher.page;
  await openGame(launcher, "Nova Drift");
  // clicking plain text moves the keyboard's starting point to the top of the side bar
  await p.locator(".brand-title").click();
  const reached: string[] = [];
  for (let i = 0; i < 13; i++) {
    await p.keyboard.press("Tab");
    const focused = await p.evaluate(() => {
      const el = document.activeElement as HTMLElement;
      const style = getComputedStyle(el);
      const name = el.tagName === "BUTTON" ? el.textContent : el.tagName;
      return { label: `${el.classList[0] ?? ""}:${name}`, ring: style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2 };
    });
    reached.push(focused.label);
    expect(focused.ring, `${focused.label} after ${reached.join(", ")}`).toBe(true);
    if (i === 7) await launcher.screenshot("focus-ring-1400");
  }
  expect(reached).toEqual([
    "sidebar-search:INPUT",
    "home-entry:⌂Accueil",
    // the library's mark is part of the entry's name for a screen reader
    "game-list-item:Nova DriftInstalléGlide between collapsing stars in a neon arcade racer.",
    "game-list-item:EMEmber ValeJeu disponible",
    expect.stringMatching(/^game-list-item:TITidebound/),
    "about-entry:À proposv2.0.0",
    "language-footer-select:SELECT",
    "btn:Jouer",
    "btn:Actualiser",
    "btn:Supprimer",
    "btn:Ressources",
    "btn:Vérifier les fichiers",
    "btn:🛒 Boutique",
  ]);
});
