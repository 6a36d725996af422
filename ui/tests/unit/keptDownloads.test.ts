import { afterEach, beforeEach, describe, expect, test } from "vitest";
import { keptBytes, selectBadges, selectDetailsFailed } from "../../src/store/state";
import { TinyCatalogue, storeHarness, until, type Harness } from "./support/storeHarness";

let catalogue: TinyCatalogue;
let stops: Array<() => void> = [];

beforeEach(async () => {
  catalogue = new TinyCatalogue();
  await catalogue.start();
  const url = catalogue.url;
  catalogue.json("/games.json", {
    games: ["nova", "ember", "tide", "reef"].map((id) => ({ id, name: id, manifestUrl: `${url}/${id}.json` })),
  });
  for (const id of ["nova", "ember", "tide", "reef"]) catalogue.json(`/${id}.json`, { id, version: "2.0.0", exe: "run.sh", zip: `${url}/${id}.zip` });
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

describe("kept downloads", () => {
  test("a download kept from an earlier run is offered for Resume, and Discard removes it after asking", async () => {
    const h = storeHarness(catalogue);
    let kept: Record<string, unknown> = { nova: { bytes: 2 * 1024 * 1024, total: 8 * 1024 * 1024 } };
    h.answers.getKeptDownloads = () => kept;
    h.answers.discardDownload = () => {
      kept = {};
      return null;
    };
    await started(h);
    await until(h.store, (state) => keptBytes(state, "nova") === 2 * 1024 * 1024);
    h.store.actions.selectGame("nova");
    await until(h.store, (state) => state.details?.gameId === "nova" && !state.detailsLoading);

    h.confirmAnswer = false;
    await h.store.actions.discardDownload();
    expect(h.callsOf("discardDownload")).toEqual([]);
    h.confirmAnswer = true;
    await h.store.actions.discardDownload();
    expect(h.confirms.map((text) => text.replace(/[\u00a0\u202f]/g, " "))).toEqual([
      "Abandonner les 2,0 Mo déjà téléchargés ? La prochaine installation repartira de zéro.",
      "Abandonner les 2,0 Mo déjà téléchargés ? La prochaine installation repartira de zéro.",
    ]);
    expect(h.callsOf("discardDownload")).toEqual([["nova"]]);
    expect(keptBytes(h.store.getState(), "nova")).toBeNull();
  });

  test("a refused discard alerts with the native text; an older native side without the command keeps nothing", async () => {
    const h = storeHarness(catalogue);
    h.answers.getKeptDownloads = () => ({ nova: { bytes: 10, total: null } });
    h.answers.discardDownload = () => Promise.reject("Install in progress: pause or cancel it first");
    await started(h);
    await until(h.store, (state) => keptBytes(state, "nova") === 10);
    h.store.actions.selectGame("nova");
    await until(h.store, (state) => state.details?.gameId === "nova");
    await h.store.actions.discardDownload();
    expect(h.alerts).toEqual(["Abandon impossible : Install in progress: pause or cancel it first"]);

    const older = storeHarness(catalogue);
    older.answers.getKeptDownloads = () => Promise.reject("unknown command: get_kept_downloads");
    await started(older);
    await until(older.store, () => older.callsOf("getKeptDownloads").length === 1);
    expect(older.store.getState().keptDownloads).toEqual({});
    expect(older.alerts).toEqual([]);
  });
});

test("each library entry carries one mark: running, paused download, update available or installed", async () => {
  const h = storeHarness(catalogue);
  h.answers.getInstalledGames = () => ({ nova: { version: "2.0.0" }, ember: { version: "1.0.0" }, tide: { version: "2.0.0" } });
  h.answers.getRunningGames = () => ({ tide: { since: "2026-12-16T10:00:00Z" } });
  h.answers.getKeptDownloads = () => ({ reef: { bytes: 5, total: 10 } });
  await started(h);
  await until(h.store, (state) => Object.keys(state.remoteVersions).length === 3 && Object.keys(state.keptDownloads).length === 1);
  expect(selectBadges(h.store.getState())).toEqual({ nova: "installed", ember: "update", tide: "running", reef: "paused" });
});

test("a game page whose manifest failed loads it again by itself once the server answers", async () => {
  const h = storeHarness(catalogue);
  await started(h);
  const manifest = catalogue.documents.get("/nova.json")!;
  catalogue.documents.delete("/nova.json");
  h.store.actions.selectGame("nova");
  await until(h.store, (state) => selectDetailsFailed(state));
  h.tick();
  await until(h.store, (state) => !state.detailsLoading);
  expect(selectDetailsFailed(h.store.getState())).toBe(true);

  catalogue.documents.set("/nova.json", manifest);
  h.tick();
  await until(h.store, (state) => state.details?.manifest?.version === "2.0.0");
});
