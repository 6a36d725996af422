// Selectors answer with the very same object while what they read is the same,
// so that the components subscribed to them do not draw again for nothing.
import { afterEach, beforeEach, expect, test } from "vitest";
import { selectBadges, selectFilteredGames, selectInstalledGamesToShow, selectPatchNoteList, selectView, type LauncherState } from "../../src/store/state";
import { TinyCatalogue, deferred, storeHarness, until, type Harness } from "./support/storeHarness";

let catalogue: TinyCatalogue;
const stops: Array<() => void> = [];

beforeEach(async () => {
  catalogue = new TinyCatalogue();
  await catalogue.start();
  const url = catalogue.url;
  catalogue.json("/games.json", {
    games: [
      { id: "nova", name: "Nova Drift", manifestUrl: `${url}/nova.json`, patchNotesUrl: `${url}/nova-notes.json` },
      { id: "ember", name: "Ember Vale", manifestUrl: `${url}/ember.json` },
    ],
  });
  catalogue.json("/nova.json", { id: "nova", version: "1.0.0", exe: "nova.sh", zip: `${url}/nova.zip` });
  catalogue.json("/nova-notes.json", { "1.0.0": { fr: ["Première version"], en: ["First release"] } });
  catalogue.json("/ember.json", { id: "ember", version: "0.3.0", exe: "ember.sh", zip: `${url}/ember.zip` });
});

afterEach(async () => {
  for (const stop of stops.splice(0)) stop();
  await catalogue.stop();
});

async function onNova(): Promise<Harness> {
  const h = storeHarness(catalogue);
  stops.push(h.store.actions.start());
  await until(h.store, (state) => !state.catalogueLoading && h.callsOf("checkForUpdate").length === 1);
  h.store.actions.selectGame("nova");
  await until(h.store, (state) => state.details?.gameId === "nova" && !state.detailsLoading);
  return h;
}

const SELECTORS: Record<string, (state: LauncherState) => unknown> = { selectView, selectFilteredGames, selectPatchNoteList, selectBadges, selectInstalledGamesToShow };

test("through an install's progress events every selector answers with the object it gave before", async () => {
  const h = await onNova();
  const install = deferred();
  h.answers.installGame = () => install.promise;
  const installing = h.store.actions.install();
  await until(h.store, (state) => state.busyAction === "install" && h.callsOf("installGame").length === 1);
  const before = Object.values(SELECTORS).map((select) => select(h.store.getState()));

  for (const receivedBytes of [1024, 2048, 3072]) {
    h.emit("install-progress", { gameId: "nova", phase: "download", receivedBytes, totalBytes: 4096, entriesDone: 0, entriesTotal: 0 });
  }
  const state = h.store.getState();
  expect(state.progress).toMatchObject({ gameId: "nova", bar: 0.75 });
  for (const [index, [name, select]] of Object.entries(SELECTORS).entries()) expect(select(state), name).toBe(before[index]);

  install.resolve(null);
  await installing;
});

test.each([
  { selector: "selectView", change: (h: Harness) => h.store.actions.selectGame("ember"), shows: (view: any) => view.selectedGame?.id === "ember" },
  { selector: "selectFilteredGames", change: (h: Harness) => h.store.actions.changeSearch("ember"), shows: (games: any) => games.map((game: { id: string }) => game.id).join() === "ember" },
  { selector: "selectPatchNoteList", change: (h: Harness) => h.store.actions.changeLanguage("en"), shows: (notes: any) => notes[0]?.notes[0] === "First release" },
  { selector: "selectBadges", change: (h: Harness) => h.emit("game-started", { gameId: "nova" }), shows: (badges: any) => badges.nova === "running" },
])("$selector keeps its answer through a change elsewhere, and gives a new one when what it reads changes", async ({ selector, change, shows }) => {
  const h = await onNova();
  const select = SELECTORS[selector];
  const before = select(h.store.getState());
  h.store.actions.dismissUpdated();
  h.store.actions.dismissError();
  expect(select(h.store.getState())).toBe(before);
  change(h);
  const after = select(h.store.getState());
  expect(after).not.toBe(before);
  expect(shows(after)).toBe(true);
});
