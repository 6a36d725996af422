import { afterEach, beforeEach, describe, expect, test } from "vitest";
import type { LauncherActions } from "../../src/store/launcherStore";
import { selectStatusText, selectView } from "../../src/store/state";
import { TinyCatalogue, deferred, settled, storeHarness, until, type Harness } from "./support/storeHarness";

let catalogue: TinyCatalogue;
let stops: Array<() => void> = [];

const INSTALLED = { nova: { version: "1.0.0", exe_relative_path: "nova.sh", install_dir: "/g/nova" } };

beforeEach(async () => {
  catalogue = new TinyCatalogue();
  await catalogue.start();
  const url = catalogue.url;
  catalogue.json("/games.json", {
    games: [
      { id: "nova", name: "Nova Drift", manifestUrl: `${url}/nova.json` },
      { id: "ember", name: "Ember Vale", manifestUrl: `${url}/ember.json` },
    ],
  });
  catalogue.json("/nova.json", { id: "nova", version: "1.0.0", exe: "nova.sh", zip: `${url}/nova.zip` });
  catalogue.json("/ember.json", { id: "ember", version: "0.3.0", exe: "ember.sh", zip: `${url}/ember.zip` });
});

afterEach(async () => {
  for (const stop of stops.splice(0)) stop();
  await catalogue.stop();
});

async function started(h: Harness): Promise<Harness> {
  stops.push(h.store.actions.start());
  await until(h.store, (state) => !state.catalogueLoading && h.callsOf("checkForUpdate").length === 1);
  return h;
}

async function onGame(h: Harness, id: string): Promise<void> {
  h.store.actions.selectGame(id);
  await until(h.store, (state) => state.details?.gameId === id && !state.detailsLoading);
}

const BUSY_ACTIONS: Array<{ action: "install" | "launch" | "refresh" | "delete"; command: string; start(actions: LauncherActions): Promise<void>; installed: object }> = [
  { action: "install", command: "installGame", start: (a) => a.install(), installed: {} },
  { action: "launch", command: "launchGame", start: (a) => a.launch(), installed: INSTALLED },
  { action: "refresh", command: "getInstalledGames", start: (a) => a.refresh(), installed: INSTALLED },
  { action: "delete", command: "deleteGame", start: (a) => a.remove(), installed: INSTALLED },
];

describe("the busy lock", () => {
  test.each(BUSY_ACTIONS)("while $action runs, every guarded action does nothing; after it, all are free again", async ({ action, command, start, installed }) => {
    const h = await started(storeHarness(catalogue));
    h.answers.getInstalledGames = () => installed;
    await onGame(h, "nova");
    const pending = deferred();
    h.answers[command as "installGame"] = () => pending.promise;
    const running = start(h.store.actions);
    await until(h.store, (state) => state.busyAction === action && h.callsOf(command).length > 0);
    const callsBefore = h.calls.length;
    const before = h.store.getState();

    const a = h.store.actions;
    a.selectGame("ember");
    a.goHome();
    a.changeLanguage("de");
    a.changeSearch("ember");
    await Promise.all([a.install(), a.launch(), a.refresh(), a.remove(), a.openResources()]);

    expect(h.calls.length).toBe(callsBefore);
    expect(h.confirms.length).toBe(action === "delete" ? 1 : 0);
    const during = h.store.getState();
    expect([during.selectedGameId, during.currentLanguage, during.searchText, during.busyAction]).toEqual([before.selectedGameId, "fr", "", action]);
    expect(selectView(during).isBusy).toBe(true);

    pending.resolve(action === "refresh" ? installed : null);
    await running;
    expect(h.store.getState().busyAction).toBe("");
    a.changeSearch("ember");
    expect(h.store.getState().searchText).toBe("ember");
  });

  test("links open while an action is busy; they never lock", async () => {
    const h = await started(storeHarness(catalogue));
    await onGame(h, "nova");
    const pending = deferred();
    h.answers.installGame = () => pending.promise;
    const running = h.store.actions.install();
    h.store.actions.openShop();
    h.store.actions.openLink("https://shop.example/nova");
    expect(h.callsOf("openUrl")).toEqual([["https://shop.example/"], ["https://shop.example/nova"]]);
    pending.resolve(null);
    await running;
  });
});

describe("failures of busy actions", () => {
  const cases = [
    { action: "install", command: "installGame", error: "Archive download failed: 404", installed: {}, alert: "Installation impossible : Archive download failed: 404", status: "Installation impossible : Nova Drift", diagnostic: "INSTALL ERROR =" },
    { action: "launch", command: "launchGame", error: "Executable not found: /g/nova/nova.sh", installed: INSTALLED, alert: "Lancement impossible : Executable not found: /g/nova/nova.sh", status: "Lancement impossible : Nova Drift", diagnostic: "LAUNCH ERROR =" },
    { action: "remove", command: "deleteGame", error: "Permission denied (os error 13)", installed: INSTALLED, alert: "Suppression impossible : Permission denied (os error 13)", status: "Suppression impossible : Nova Drift", diagnostic: "DELETE ERROR =" },
  ] as const;
  test.each(cases)("a failing $action alerts, unlocks and does not reload the registry", async ({ action, command, error, installed, alert, status, diagnostic }) => {
    const h = await started(storeHarness(catalogue));
    h.answers.getInstalledGames = () => installed;
    await h.store.actions.refresh(); // no game yet: does nothing
    await onGame(h, "nova");
    const registryReads = h.callsOf("getInstalledGames").length;
    h.answers[command] = () => Promise.reject(error);
    await h.store.actions[action]();
    expect(h.alerts).toEqual([alert]);
    expect(selectStatusText(h.store.getState())).toBe(status);
    expect(h.store.getState().busyAction).toBe("");
    expect(h.callsOf("getInstalledGames").length).toBe(registryReads);
    expect(h.errors.map((args) => args[0])).toContain(diagnostic);
  });

  test("declining the delete confirmation calls nothing and never locks", async () => {
    const h = await started(storeHarness(catalogue));
    h.answers.getInstalledGames = () => INSTALLED;
    await onGame(h, "nova");
    h.confirmAnswer = false;
    const callsBefore = h.calls.length;
    const seen: string[] = [];
    const stop = h.store.subscribe(() => seen.push(h.store.getState().busyAction));
    await h.store.actions.remove();
    stop();
    expect(h.confirms).toEqual(["Supprimer ce jeu de ce PC ? Nova Drift"]);
    expect(h.calls.length).toBe(callsBefore);
    expect(seen).toEqual([]);
  });
});

test("details that finish after the selection moved on never show", async () => {
  const h = await started(storeHarness(catalogue));
  const releaseNova = catalogue.hold("/nova.json");
  h.store.actions.selectGame("nova");
  await until(h.store, (state) => state.detailsLoading);
  await onGame(h, "ember");
  releaseNova();
  await settled(h);
  const state = h.store.getState();
  expect(state.details?.gameId).toBe("ember");
  expect(state.detailsLoading).toBe(false);
  expect(selectView(state).remoteGameVersion).toBe("0.3.0");
});

test("the language is read from storage, written back at start and on every change", async () => {
  const h = await started(storeHarness(catalogue, { storage: { launcher_language: "xx" } }));
  expect(h.store.getState().currentLanguage).toBe("fr");
  expect(h.storage.get("launcher_language")).toBe("fr");
  h.store.actions.changeLanguage("it");
  expect(h.storage.get("launcher_language")).toBe("it");
});

describe("a catalogue server that is down", () => {
  test("the page asks again on every tick, never under a busy action, and stops once it has the catalogue", async () => {
    catalogue.down = true;
    const h = storeHarness(catalogue);
    h.answers.getInstalledGames = () => INSTALLED;
    await started(h);
    expect(h.store.getState()).toMatchObject({ catalogueFailed: true, catalogueEntries: [], selectedGameId: "" });

    h.tick();
    await until(h.store, (state) => !state.catalogueRetrying);
    expect(h.store.getState().catalogueFailed).toBe(true);

    catalogue.down = false;
    const launch = deferred();
    h.answers.launchGame = () => launch.promise;
    const running = h.store.actions.launchInstalled("nova");
    expect(h.store.getState().busyAction).toBe("launch");
    h.tick();
    expect(h.store.getState().catalogueRetrying).toBe(false);
    launch.resolve(null);
    await running;

    h.tick();
    await until(h.store, (state) => !state.catalogueFailed);
    expect(h.store.getState().catalogueEntries.map((entry) => entry.id)).toEqual(["nova", "ember"]);
    expect(selectStatusText(h.store.getState())).toBe("Bibliothèque chargée");
    // the kept catalogue names the games on the next start without a server
    expect(JSON.parse(h.storage.get("launcher_catalogue")!)).toEqual([
      { id: "nova", name: "Nova Drift" },
      { id: "ember", name: "Ember Vale" },
    ]);
    const errorsBefore = h.errors.length;
    h.tick();
    await settled(h);
    expect(h.errors.length).toBe(errorsBefore);
    expect(h.store.getState().catalogueRetrying).toBe(false);
  });

  test("the panel's actions refuse a game the registry does not hold", async () => {
    catalogue.down = true;
    const h = await started(storeHarness(catalogue));
    await Promise.all([h.store.actions.launchInstalled("nova"), h.store.actions.removeInstalled("nova"), h.store.actions.openResourcesOf("nova")]);
    expect(h.callsOf("launchGame").length + h.callsOf("deleteGame").length + h.callsOf("openGameResources").length).toBe(0);
    expect(h.confirms).toEqual([]);
  });
});

describe("the end of the start-up", () => {
  test("is told once, after the update check has reported its failure and not before", async () => {
    const check = deferred();
    const h = storeHarness(catalogue);
    h.answers.checkForUpdate = () => check.promise;
    await started(h);
    await settled(h);
    expect(h.settledAfterAlerts).toEqual([]);

    check.reject("no server");
    await until(h.store, () => h.settledAfterAlerts.length > 0);
    expect(h.settledAfterAlerts).toEqual([["Erreur update: no server"]]);
  });

  test("is told when no update is found, and when the catalogue server is down", async () => {
    const h = await started(storeHarness(catalogue));
    await until(h.store, () => h.settledAfterAlerts.length > 0);
    expect(h.settledAfterAlerts).toEqual([[]]);

    catalogue.down = true;
    const down = await started(storeHarness(catalogue));
    await until(down.store, () => down.settledAfterAlerts.length > 0);
    expect(down.settledAfterAlerts).toEqual([[]]);
  });

  test("waits for the loads the start asked for", async () => {
    const kept = deferred();
    const h = storeHarness(catalogue);
    h.answers.getKeptDownloads = () => kept.promise;
    await started(h);
    await settled(h);
    expect(h.settledAfterAlerts).toEqual([]);

    kept.resolve({});
    await until(h.store, () => h.settledAfterAlerts.length > 0);
    expect(h.settledAfterAlerts).toEqual([[]]);
  });
});

describe("running games", () => {
  test("a running game cannot be started twice; its exit ends that and reloads the playtime", async () => {
    const h = storeHarness(catalogue);
    h.answers.getInstalledGames = () => INSTALLED;
    await started(h);
    await onGame(h, "nova");
    await h.store.actions.launch();
    expect(h.store.getState().runningGames).toHaveProperty("nova");
    await h.store.actions.launch();
    await h.store.actions.launchInstalled("nova");
    expect(h.callsOf("launchGame")).toEqual([["nova"]]);

    h.answers.getPlayStats = () => ({ nova: { seconds: 4000, lastPlayed: "2026-12-16T12:00:00Z" } });
    h.emit("game-exited", { gameId: "nova", seconds: 4000 });
    expect(h.store.getState().runningGames).toEqual({});
    await until(h.store, (state) => state.playStats.nova?.seconds === 4000);
    await h.store.actions.launch();
    expect(h.callsOf("launchGame")).toHaveLength(2);
  });

  test("the games already running when the page starts are known, and a game started elsewhere shows", async () => {
    const h = storeHarness(catalogue);
    h.answers.getRunningGames = () => ({ ember: { since: "2026-12-16T11:00:00Z" } });
    await started(h);
    await until(h.store, (state) => Object.hasOwn(state.runningGames, "ember"));
    h.emit("game-started", { gameId: "nova" });
    expect(Object.keys(h.store.getState().runningGames).sort()).toEqual(["ember", "nova"]);
  });

  test("stop asks once, and a failure is shown after the translated text", async () => {
    const h = storeHarness(catalogue);
    h.answers.getRunningGames = () => ({ nova: { since: "2026-12-16T11:00:00Z" } });
    await started(h);
    await until(h.store, (state) => Object.hasOwn(state.runningGames, "nova"));
    const answer = deferred();
    h.answers.stopGame = () => answer.promise;
    const stopping = h.store.actions.stop("nova");
    await h.store.actions.stop("nova");
    expect(h.store.getState().stoppingGameId).toBe("nova");
    answer.reject("Game not running");
    await stopping;
    expect(h.callsOf("stopGame")).toEqual([["nova"]]);
    expect(h.alerts).toEqual(["Arrêt impossible : Game not running"]);
    expect(h.store.getState().stoppingGameId).toBe("");
  });
});

describe("the status line", () => {
  test("an action's status is said again in a newly chosen language; the catalogue's keeps the start language", async () => {
    const h = await started(storeHarness(catalogue));
    expect(selectStatusText(h.store.getState())).toBe("Bibliothèque chargée");
    h.store.actions.changeLanguage("de");
    expect(selectStatusText(h.store.getState())).toBe("Bibliothèque chargée");

    h.store.actions.changeLanguage("fr");
    h.answers.getInstalledGames = () => INSTALLED;
    await onGame(h, "nova");
    await h.store.actions.remove();
    expect(selectStatusText(h.store.getState())).toBe("Nova Drift supprimé");
    h.store.actions.changeLanguage("de");
    expect(selectStatusText(h.store.getState())).toBe("Nova Drift gelöscht");
    // what the player typed or the native side said is never translated: only the text table's entries
    h.answers.launchGame = () => Promise.reject("Executable not found: /g/nova/nova.sh");
    await h.store.actions.launch();
    h.store.actions.changeLanguage("es");
    expect(selectStatusText(h.store.getState())).toBe("Inicio imposible : Nova Drift");
  });
});
