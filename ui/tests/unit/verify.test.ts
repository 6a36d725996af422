// Checking and repairing an installed game's files from the page, and the
// sizes it shows: on disk for an installed game, the download before an install.
import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { selectStatusText } from "../../src/store/state";
import { TinyCatalogue, deferred, settled, storeHarness, until, type Harness } from "./support/storeHarness";

let catalogue: TinyCatalogue;
let stops: Array<() => void> = [];

const INSTALLED = { nova: { version: "1.0.0", exe_relative_path: "nova.sh", install_dir: "/g/nova" } };
const NOVA_MANIFEST = () => ({ id: "nova", version: "1.0.0", exe: "nova.sh", zip: `${catalogue.url}/nova.zip` });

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
  catalogue.json("/nova.json", NOVA_MANIFEST());
  catalogue.json("/ember.json", { id: "ember", version: "0.3.0", exe: "ember.sh", zip: `${url}/ember.zip` });
  catalogue.documents.set("/ember.zip", "z".repeat(3 * 1024 * 1024));
});

afterEach(async () => {
  for (const stop of stops.splice(0)) stop();
  await catalogue.stop();
});

async function onGame(h: Harness, id: string): Promise<Harness> {
  stops.push(h.store.actions.start());
  await until(h.store, (state) => !state.catalogueLoading);
  h.store.actions.selectGame(id);
  await until(h.store, (state) => state.details?.gameId === id && !state.detailsLoading);
  return h;
}

function installedHarness(): Harness {
  const h = storeHarness(catalogue);
  h.answers.getInstalledGames = () => INSTALLED;
  h.answers.getDiskUsage = () => ({ bytes: 5 * 1024 * 1024 });
  return h;
}

describe("verify and repair", () => {
  test("a check holds the page, shows its progress for this game only and keeps the result", async () => {
    const h = await onGame(installedHarness(), "nova");
    const pending = deferred();
    h.answers.verifyGame = () => pending.promise;
    const running = h.store.actions.verify();
    await until(h.store, (state) => state.busyAction === "verify");
    expect(h.callsOf("verifyGame")).toEqual([["nova"]]);
    h.emit("verify-progress", { gameId: "ember", filesDone: 9, filesTotal: 9, bytesDone: 9, bytesTotal: 9 });
    expect(h.store.getState().verifyProgress).toBeNull();
    const event = { gameId: "nova", filesDone: 1, filesTotal: 4, bytesDone: 100, bytesTotal: 400 };
    h.emit("verify-progress", event);
    expect(h.store.getState().verifyProgress).toEqual(event);
    // the lock holds like every busy action's
    await h.store.actions.install();
    expect(h.callsOf("installGame")).toEqual([]);

    pending.resolve({ checked: 4, damaged: ["data/a.pak"], missing: ["run.sh"] });
    await running;
    const state = h.store.getState();
    expect(state.verifyResult).toEqual({ gameId: "nova", checked: 4, damaged: ["data/a.pak"], missing: ["run.sh"] });
    expect([state.busyAction, state.verifyProgress, selectStatusText(state)]).toEqual(["", null, "Nova Drift vérifié"]);
  });

  test("repair sends the manifest, forgets the old result and asks the size again", async () => {
    const h = await onGame(installedHarness(), "nova");
    h.answers.verifyGame = () => ({ checked: 2, damaged: ["a"], missing: [] });
    await h.store.actions.verify();
    const sizeAsks = h.callsOf("getDiskUsage").length;
    await h.store.actions.repair();
    expect(h.callsOf("repairGame")).toEqual([[NOVA_MANIFEST()]]);
    expect(h.store.getState().verifyResult).toBeNull();
    expect(selectStatusText(h.store.getState())).toBe("Nova Drift réparé");
    await until(h.store, () => h.callsOf("getDiskUsage").length === sizeAsks + 1);
  });

  test.each([
    { action: "verify", command: "verifyGame", error: "No file index for this game", alert: "Erreur de vérification : No file index for this game" },
    { action: "repair", command: "repairGame", error: "Repair needs the installed version", alert: "Erreur de réparation : Repair needs the installed version" },
  ] as const)("a failing $action alerts with the native text and unlocks", async ({ action, command, error, alert }) => {
    const h = await onGame(installedHarness(), "nova");
    h.answers[command] = () => Promise.reject(error);
    await h.store.actions[action]();
    expect(h.alerts).toEqual([alert]);
    expect(h.store.getState().busyAction).toBe("");
  });

  test("a game that is not installed is never checked", async () => {
    const h = await onGame(storeHarness(catalogue), "nova");
    await h.store.actions.verify();
    expect(h.callsOf("verifyGame")).toEqual([]);
    expect(h.callsOf("getDiskUsage")).toEqual([]);
  });
});

describe("sizes", () => {
  test("an installed game's size on disk comes from the native side", async () => {
    const h = await onGame(installedHarness(), "nova");
    await until(h.store, (state) => state.diskSizes.nova === 5 * 1024 * 1024);
    expect(h.callsOf("getDiskUsage")).toEqual([["nova"]]);
  });

  test("the download size is the archive's declared length; an archive the server does not have gives none", async () => {
    const h = await onGame(storeHarness(catalogue), "ember");
    await until(h.store, (state) => state.downloadSizes.ember === 3 * 1024 * 1024);
    h.store.actions.selectGame("nova"); // nova.zip answers 404
    await until(h.store, (state) => state.details?.gameId === "nova" && !state.detailsLoading);
    await settled(h);
    expect(Object.hasOwn(h.store.getState().downloadSizes, "nova")).toBe(false);
  });
});
