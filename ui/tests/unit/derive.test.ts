import { describe, expect, test } from "vitest";
import type { CatalogueEntry } from "../../src/logic/catalogue";
import { deriveGameView, filterGames, readInstalledGames, thumbnailInitials, type InstalledGames } from "../../src/logic/derive";

const game: CatalogueEntry = { id: "g", name: "G", manifestUrl: "http://c/m.json" };

describe("derived values", () => {
  const cases: Array<{
    name: string;
    installed: InstalledGames;
    manifest: Record<string, unknown> | null;
    expected: { hasUpdate: boolean; canInstall: boolean; canPlay: boolean; isInstalled: boolean };
  }> = [
    { name: "not installed, installable", installed: {}, manifest: { version: "1.0", zip: "z" }, expected: { hasUpdate: false, canInstall: true, canPlay: false, isInstalled: false } },
    { name: "not installed, no zip", installed: {}, manifest: { version: "1.0", zip: "" }, expected: { hasUpdate: false, canInstall: false, canPlay: false, isInstalled: false } },
    { name: "same version", installed: { g: { version: "1.0" } }, manifest: { version: "1.0", zip: "z" }, expected: { hasUpdate: false, canInstall: false, canPlay: true, isInstalled: true } },
    { name: "remote older", installed: { g: { version: "2.0" } }, manifest: { version: "1.0", zip: "z" }, expected: { hasUpdate: true, canInstall: true, canPlay: false, isInstalled: true } },
    { name: "written differently", installed: { g: { version: "1.0" } }, manifest: { version: "1.0.0", zip: "z" }, expected: { hasUpdate: true, canInstall: true, canPlay: false, isInstalled: true } },
    { name: "case differs", installed: { g: { version: "1.0-RC" } }, manifest: { version: "1.0-rc", zip: "z" }, expected: { hasUpdate: true, canInstall: true, canPlay: false, isInstalled: true } },
    { name: "empty local version", installed: { g: { version: "" } }, manifest: { version: "1.0", zip: "z" }, expected: { hasUpdate: true, canInstall: true, canPlay: false, isInstalled: true } },
    { name: "update without zip", installed: { g: { version: "1.0" } }, manifest: { version: "2.0" }, expected: { hasUpdate: true, canInstall: false, canPlay: false, isInstalled: true } },
    { name: "manifest failed", installed: { g: { version: "1.0" } }, manifest: null, expected: { hasUpdate: false, canInstall: false, canPlay: true, isInstalled: true } },
    { name: "remote version empty", installed: { g: { version: "1.0" } }, manifest: { version: "", zip: "z" }, expected: { hasUpdate: false, canInstall: false, canPlay: true, isInstalled: true } },
    { name: "registry has another game only", installed: { G: { version: "1.0" } }, manifest: { version: "1.0", zip: "z" }, expected: { hasUpdate: false, canInstall: true, canPlay: false, isInstalled: false } },
  ];
  test.each(cases)("$name", ({ installed, manifest, expected }) => {
    const view = deriveGameView({ catalogueEntries: [game], selectedGameId: "g", selectedManifest: manifest, installedGames: installed, busyAction: "" });
    expect({ hasUpdate: view.hasUpdate, canInstall: view.canInstall, canPlay: view.canPlay, isInstalled: view.isInstalled }).toEqual(expected);
  });

  test("a selected id missing from the catalogue selects nothing", () => {
    const view = deriveGameView({ catalogueEntries: [game], selectedGameId: "gone", selectedManifest: null, installedGames: { gone: { version: "1" } }, busyAction: "install" });
    expect(view.selectedGame).toBeNull();
    expect(view.isInstalled).toBe(false);
    expect(view.isBusy).toBe(true);
  });

  test("registry answers that are not maps count as empty", () => {
    for (const answer of [null, undefined, [], "x", 3]) expect(readInstalledGames(answer)).toEqual({});
    expect(readInstalledGames({ a: { version: "1" } })).toEqual({ a: { version: "1" } });
  });

  test("thumbnail initials take two characters, upper-cased, without splitting a character", () => {
    expect(thumbnailInitials("moss keeper")).toBe("MO");
    expect(thumbnailInitials("é")).toBe("É");
    expect(thumbnailInitials("🐉dragon")).toBe("🐉D");
  });
});

describe("search", () => {
  const entries: CatalogueEntry[] = [
    { id: "a", name: "Space Race", shortDescription: "Pilot a ROCKET" },
    { id: "b", name: "Deep Harbor" },
    { id: "c", name: "Moss Keeper", shortDescription: "A garden in space" },
  ];
  const cases = [
    { query: "", ids: ["a", "b", "c"] },
    { query: "   ", ids: ["a", "b", "c"] },
    { query: "  SPACE ", ids: ["a", "c"] },
    { query: "rocket", ids: ["a"] },
    { query: "harbor", ids: ["b"] },
    { query: "p h", ids: ["b"] },
    { query: "zzz", ids: [] },
  ];
  test.each(cases)("'$query'", ({ query, ids }) => {
    expect(filterGames(entries, query).map((entry) => entry.id)).toEqual(ids);
  });
});
