// The page's store: one state made of the slices beside this file, each with
// its own part and its actions, joined here into what the screen subscribes to.
import { readStoredCatalogue } from "../logic/catalogueCache";
import { runSelfUpdate } from "../logic/selfUpdate";
import { readStoredLanguage } from "../logic/texts";
import { createActivitySlice } from "./activitySlice";
import { createCatalogueSlice } from "./catalogueSlice";
import type { StoreDeps } from "./deps";
import { createInstallSlice } from "./installSlice";
import { createLibrarySlice } from "./librarySlice";
import { createRunningSlice } from "./runningSlice";
import { createSelectionSlice } from "./selectionSlice";
import { createSettingsSlice } from "./settingsSlice";
import { createStateCell } from "./slice";
import { initialState, type LauncherState } from "./state";
import { createVerifySlice } from "./verifySlice";

export { CATALOGUE_RETRY_MS } from "./catalogueSlice";

type Slices = ReturnType<typeof createSlices>;

/** Every action the screen may call, from all the slices. */
export type LauncherActions = {
  /** Loads what the screen needs and starts the self-update; the answer stops what keeps running. */
  start(): () => void;
} & Slices["settings"]["actions"] &
  Slices["catalogue"]["actions"] &
  Slices["selection"]["actions"] &
  Slices["library"]["actions"] &
  Slices["activity"]["actions"] &
  Slices["install"]["actions"] &
  Slices["running"]["actions"] &
  Slices["verify"]["actions"];

export interface LauncherStore {
  getState(): LauncherState;
  subscribe(listener: () => void): () => void;
  actions: LauncherActions;
}

// Slices reach one another only through the few functions passed here; those
// of a slice made later are called through an arrow, once all exist.
function createSlices(cell: ReturnType<typeof createStateCell>) {
  const activity = createActivitySlice(cell.contextFor());
  const runBusy = activity.runBusy;
  const say = activity.say;
  const settings = createSettingsSlice(cell.contextFor());
  const catalogue = createCatalogueSlice(cell.contextFor(), {
    say,
    followSelection: () => selection.followSelection(),
    clearSelection: () => selection.clearSelection(),
  });
  const library = createLibrarySlice(cell.contextFor(), { runBusy, say, forgetVerifyResult: (gameId) => verify.forgetVerifyResult(gameId) });
  const selection = createSelectionSlice(cell.contextFor(), {
    runBusy,
    keepRemoteVersion: catalogue.keepRemoteVersion,
    reloadDiskSize: library.reloadDiskSize,
    reloadRegistry: library.reloadRegistry,
  });
  const running = createRunningSlice(cell.contextFor(), { runBusy });
  const verify = createVerifySlice(cell.contextFor(), { runBusy, isRunning: running.isRunning, reloadDiskSize: library.reloadDiskSize });
  const install = createInstallSlice(cell.contextFor(), {
    runBusy,
    reloadRegistry: library.reloadRegistry,
    reloadDiskSize: library.reloadDiskSize,
    forgetVerifyResult: verify.forgetVerifyResult,
  });
  return { activity, settings, catalogue, library, selection, running, verify, install };
}

export function createLauncherStore(deps: StoreDeps): LauncherStore {
  const cell = createStateCell(initialState(readStoredLanguage(deps.storage), readStoredCatalogue(deps.storage)), deps);
  const slices = createSlices(cell);
  const { catalogue, library, selection, running, verify, install, settings } = slices;

  function start(): () => void {
    settings.start();
    selection.followSelection();
    const catalogueTask = catalogue.loadAtStart();
    const selfUpdate = Promise.all([library.reloadRegistry(), catalogueTask]).then(() => {
      void catalogue.loadRemoteVersions();
      return runSelfUpdate({
        check: deps.native.checkForUpdate,
        downloadAndInstall: deps.native.downloadAndInstallUpdate,
        restart: deps.native.restartLauncher,
        listen: deps.native.listen,
        setStatus: (status) => slices.activity.say(typeof status === "string" ? [status] : status),
        waitingText: () => [{ key: "updateWaiting" }],
        alert: (text) => deps.dialogs.alert(text),
        console: deps.console,
      });
    });
    // Once everything the start asked for has its answer and the update
    // check has reported (its alert closed), whatever the outcome.
    void Promise.allSettled([
      selfUpdate,
      install.reloadKeptDownloads(),
      running.reloadRunningGames(),
      running.reloadPlayStats(),
    ]).then(() => deps.startupSettled());
    const stops = [
      deps.native.listen("install-progress", install.onInstallProgress),
      deps.native.listen("game-started", running.onGameStarted),
      deps.native.listen("game-exited", running.onGameExited),
      deps.native.listen("close-requested", () => void install.onCloseRequested()),
      deps.native.listen("verify-progress", verify.onVerifyProgress),
    ];
    return () => {
      for (const stop of stops) stop();
      catalogue.stop();
      selection.stop();
    };
  }

  const actions: LauncherActions = {
    start,
    ...settings.actions,
    ...catalogue.actions,
    ...selection.actions,
    ...library.actions,
    ...slices.activity.actions,
    ...install.actions,
    ...running.actions,
    ...verify.actions,
  };

  return { getState: cell.getState, subscribe: cell.subscribe, actions };
}
