// The page's state and every action on it, in one place the screen subscribes to.
import { errorText, INSTALL_PAUSED, type InstallProgress, type KeptDownload, type PlayStat, type RunningGame, type VerifyProgress, type VerifyReport } from "../bridge";
import { loadCatalogue, loadDownloadSize, loadGameDetails, loadRemoteVersion, serverRefuses, type CatalogueEntry, type Manifest } from "../logic/catalogue";
import { errorKind, type ErrorKind } from "../logic/errorHelp";
import { readStoredCatalogue, storeCatalogue } from "../logic/catalogueCache";
import { readInstalledGames, type BusyAction } from "../logic/derive";
import { addSample, bytesPerSecond, progressView, type SpeedSample } from "../logic/progress";
import { runSelfUpdate } from "../logic/selfUpdate";
import { fill, readStoredLanguage, storeLanguage, translate, type LanguageCode, type TextKey } from "../logic/texts";
import { formatBytes } from "../logic/units";
import { takeUpdatedVersion } from "../logic/launcherVersion";
import type { StoreDeps } from "./deps";
import { initialState, keptBytes, selectDetailsFailed, selectedManifest, selectView, type LauncherState, type StatusLine } from "./state";

export interface LauncherActions {
  /** Loads what the screen needs and starts the self-update; the answer stops what keeps running. */
  start(): () => void;
  selectGame(id: string): void;
  goHome(): void;
  changeLanguage(code: LanguageCode): void;
  changeSearch(text: string): void;
  install(): Promise<void>;
  /** Asks the native side to pause the running install; its download stays for Resume. */
  pause(): void;
  launch(): Promise<void>;
  refresh(): Promise<void>;
  remove(): Promise<void>;
  openResources(): Promise<void>;
  openLink(url: string): void;
  openShop(): void;
  openCommunity(): void;
  /** Asks the server for the catalogue again after it failed; a no-op once it has loaded. */
  retryCatalogue(): Promise<void>;
  /** The installed-games panel's actions, on a game the catalogue may not know. */
  launchInstalled(gameId: string): Promise<void>;
  openResourcesOf(gameId: string): Promise<void>;
  removeInstalled(gameId: string): Promise<void>;
  /** Removes a game's kept partial download, after the player confirms. */
  discardDownload(): Promise<void>;
  /** Ends a running game's processes; not a busy action, as the game may take its time. */
  stop(gameId: string): Promise<void>;
  /** Checks the selected game's files against what its release installed. */
  verify(): Promise<void>;
  /** Fetches again the files the last check found damaged or missing. */
  repair(): Promise<void>;
  dismissError(): void;
  dismissUpdated(): void;
}

/** How often the page asks again for a catalogue, or a selected game's details, that failed. */
export const CATALOGUE_RETRY_MS = 30_000;

export interface LauncherStore {
  getState(): LauncherState;
  subscribe(listener: () => void): () => void;
  actions: LauncherActions;
}

/** A game an action works on: its identifier, and the name its messages show. */
interface ActionTarget {
  id: string;
  name: string;
}

interface BusyWork {
  starting: StatusLine;
  run(): Promise<void>;
  done(): StatusLine;
  /** Without it, a failure is not expected (the steps handle their own). */
  failure?: { diagnostic: string; textKey: TextKey; refine?: (kind: ErrorKind) => Promise<ErrorKind> };
}

export function createLauncherStore(deps: StoreDeps): LauncherStore {
  let state = initialState(readStoredLanguage(deps.storage), readStoredCatalogue(deps.storage));
  const listeners = new Set<() => void>();
  // Only the newest details request may fill the page: an older one finishing late belongs to another selection.
  let detailsRequest = 0;
  let speedSamples: SpeedSample[] = [];
  let installingGameId = "";
  let receivedBytes = 0;
  let stopRetrying = () => {};
  let stopDetailsRetrying = () => {};

  const set = (patch: Partial<LauncherState>) => {
    state = { ...state, ...patch };
    for (const listener of [...listeners]) listener();
  };
  // Texts composed now take the language of now, not of the click that started the work.
  const tNow = (key: TextKey) => translate(state.currentLanguage, key);
  // The status line's forms: "Installing NAME...", "NAME ready", "Launch failed : NAME".
  const starting = (key: TextKey, name: string): StatusLine => [{ key }, " ", name, "..."];
  const finished = (name: string, key: TextKey): StatusLine => [name, " ", { key }];
  const labelled = (key: TextKey, name: string): StatusLine => [{ key }, " : ", name];
  // catalogue texts keep the language the page started in
  const catalogueStatus = (key: TextKey): StatusLine => [{ key, language: state.startLanguage }];
  const isBusy = () => state.busyAction !== "";

  async function reloadRegistry(): Promise<void> {
    try {
      set({ installedGames: readInstalledGames(await deps.native.getInstalledGames()), registryError: "" });
    } catch (error) {
      set({ installedGames: {}, registryError: errorText(error) });
      deps.console.error("GET INSTALLED ERROR =", error);
    }
  }

  function readMap<T>(answer: unknown): Record<string, T> {
    return typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as Record<string, T>) : {};
  }

  async function reloadRunningGames(): Promise<void> {
    try {
      set({ runningGames: readMap<RunningGame>(await deps.native.getRunningGames()) });
    } catch (error) {
      deps.console.error("GET RUNNING ERROR =", error);
    }
  }

  async function reloadPlayStats(): Promise<void> {
    try {
      set({ playStats: readMap<PlayStat>(await deps.native.getPlayStats()) });
    } catch (error) {
      deps.console.error("GET PLAY STATS ERROR =", error);
    }
  }

  const isRunning = (gameId: string) => Object.hasOwn(state.runningGames, gameId);

  function onGameStarted(payload: unknown): void {
    const gameId = (payload as { gameId?: unknown } | null)?.gameId;
    if (typeof gameId !== "string" || isRunning(gameId)) return;
    set({ runningGames: { ...state.runningGames, [gameId]: { since: new Date().toISOString() } } });
  }

  function onGameExited(payload: unknown): void {
    const gameId = (payload as { gameId?: unknown } | null)?.gameId;
    if (typeof gameId !== "string") return;
    const { [gameId]: _ended, ...stillRunning } = state.runningGames;
    set({ runningGames: stillRunning, stoppingGameId: state.stoppingGameId === gameId ? "" : state.stoppingGameId });
    void reloadPlayStats();
  }

  async function loadDetailsFor(entry: CatalogueEntry): Promise<void> {
    const request = ++detailsRequest;
    set({ detailsLoading: true });
    const loaded = await loadGameDetails(deps.loader, entry);
    if (request !== detailsRequest) return;
    set({ details: { gameId: entry.id, ...loaded }, detailsLoading: false });
    keepRemoteVersion(entry.id, loaded.manifest?.version);
    if (loaded.manifest === null) retryDetailsLater(entry);
    else stopDetailsRetrying();
    void reloadDiskSize(entry.id);
    const zip = loaded.manifest?.zip;
    if (typeof zip === "string" && zip !== "") void loadDownloadSizeOf(entry.id, zip);
  }

  // Sizes are for the eye: one that cannot be had is simply not shown.
  async function loadDownloadSizeOf(gameId: string, url: string): Promise<void> {
    const bytes = await loadDownloadSize(deps.loader, url);
    if (bytes === null) return;
    set({ downloadSizes: { ...state.downloadSizes, [gameId]: bytes } });
  }

  async function reloadDiskSize(gameId: string): Promise<void> {
    const { [gameId]: _old, ...others } = state.diskSizes;
    if (!Object.hasOwn(state.installedGames, gameId)) {
      if (_old !== undefined) set({ diskSizes: others });
      return;
    }
    try {
      const answer = (await deps.native.getDiskUsage(gameId)) as { bytes?: unknown } | null;
      if (typeof answer?.bytes === "number") set({ diskSizes: { ...state.diskSizes, [gameId]: answer.bytes } });
    } catch (error) {
      deps.console.error("GET DISK USAGE ERROR =", error);
    }
  }

  /** A check's result no longer says anything once the files changed. */
  function forgetVerifyResult(gameId: string): void {
    if (state.verifyResult?.gameId === gameId) set({ verifyResult: null });
  }

  function onVerifyProgress(payload: unknown): void {
    const event = payload as VerifyProgress | null;
    if (!event || state.busyAction !== "verify" || event.gameId !== state.busyGameId) return;
    set({ verifyProgress: event });
  }

  // The page comes back by itself when the server does, as the catalogue does.
  function retryDetailsLater(entry: CatalogueEntry): void {
    stopDetailsRetrying();
    stopDetailsRetrying = deps.clock.every(CATALOGUE_RETRY_MS, () => {
      if (isBusy() || state.detailsLoading || state.selectedGameId !== entry.id || !selectDetailsFailed(state)) return;
      void loadDetailsFor(entry);
    });
  }

  function keepRemoteVersion(gameId: string, version: unknown): void {
    if (typeof version !== "string" || state.remoteVersions[gameId] === version) return;
    set({ remoteVersions: { ...state.remoteVersions, [gameId]: version } });
  }

  // Only installed games can have an update to mark in the library.
  async function loadRemoteVersions(): Promise<void> {
    const installed = state.catalogueEntries.filter((entry) => Object.hasOwn(state.installedGames, entry.id) && !Object.hasOwn(state.remoteVersions, entry.id));
    await Promise.all(installed.map(async (entry) => keepRemoteVersion(entry.id, await loadRemoteVersion(deps.loader, entry))));
  }

  // An older native side has no such command: then nothing is kept.
  async function reloadKeptDownloads(): Promise<void> {
    try {
      const answer = readMap<KeptDownload>(await deps.native.getKeptDownloads());
      set({ keptDownloads: Object.fromEntries(Object.entries(answer).filter(([, kept]) => typeof kept?.bytes === "number")) });
    } catch {
      set({ keptDownloads: {} });
    }
  }

  function forgetKeptDownload(gameId: string): void {
    const { [gameId]: _paused, ...stillPaused } = state.pausedBytes;
    const { [gameId]: _kept, ...stillKept } = state.keptDownloads;
    set({ pausedBytes: stillPaused, keptDownloads: stillKept });
  }

  // Runs whenever the selection or the catalogue changes.
  function followSelection(): void {
    stopDetailsRetrying();
    const entry = state.catalogueEntries.find((candidate) => candidate.id === state.selectedGameId);
    if (!state.selectedGameId || state.catalogueEntries.length === 0 || !entry) {
      detailsRequest++;
      set({ details: null, detailsLoading: false });
      return;
    }
    void loadDetailsFor(entry);
  }

  async function loadCatalogueAtStart(): Promise<void> {
    set({ status: catalogueStatus("loadingGames") });
    const { entries, failed } = await loadCatalogue(deps.loader, deps.native.catalogueBaseUrl());
    set({ catalogueEntries: entries, selectedGameId: "", catalogueLoading: false });
    followSelection();
    const key: TextKey = failed ? "serverError" : entries.length > 0 ? "libraryLoaded" : "noGamesAvailable";
    set({ status: catalogueStatus(key) });
    if (failed) startRetrying();
    else keepCatalogue(entries);
  }

  function keepCatalogue(entries: CatalogueEntry[]): void {
    storeCatalogue(deps.storage, entries);
    set({ knownGames: readStoredCatalogue(deps.storage) });
  }

  function startRetrying(): void {
    set({ catalogueFailed: true });
    stopRetrying();
    stopRetrying = deps.clock.every(CATALOGUE_RETRY_MS, () => {
      // a list that changes under a running action would move the ground under the player
      if (!isBusy()) void actions.retryCatalogue();
    });
  }

  // The catalogue that comes back fills the list without touching anything else on screen.
  async function retryCatalogueOnce(): Promise<void> {
    if (!state.catalogueFailed || state.catalogueRetrying) return;
    set({ catalogueRetrying: true });
    const { entries, failed } = await loadCatalogue(deps.loader, deps.native.catalogueBaseUrl());
    if (failed) {
      set({ catalogueRetrying: false });
      return;
    }
    stopRetrying();
    keepCatalogue(entries);
    set({ catalogueEntries: entries, catalogueFailed: false, catalogueRetrying: false });
    followSelection();
    void loadRemoteVersions();
    set({ status: catalogueStatus(entries.length > 0 ? "libraryLoaded" : "noGamesAvailable") });
  }

  async function runBusy(action: Exclude<BusyAction, "">, target: ActionTarget, work: BusyWork): Promise<void> {
    set({ busyAction: action, busyGameId: target.id, status: work.starting, actionError: null });
    try {
      await work.run();
      set({ status: work.done() });
    } catch (error) {
      const failure = work.failure;
      if (!failure) throw error;
      deps.console.error(failure.diagnostic, error);
      const text = errorText(error);
      const shown = { gameId: target.id, action, failureKey: failure.textKey, kind: errorKind(text), text };
      set({ status: labelled(failure.textKey, target.name), actionError: shown });
      deps.dialogs.alert(`${tNow(failure.textKey)} : ${text}`);
      // the alert comes first; a closer look may then change the advice under it
      if (failure.refine) void failure.refine(shown.kind).then((kind) => state.actionError === shown && set({ actionError: { ...shown, kind } }));
    } finally {
      set({ busyAction: "", busyGameId: "" });
    }
  }

  // An error page taken for the archive is the server's fault, not the archive's.
  async function archiveOrServer(kind: ErrorKind, manifest: Manifest): Promise<ErrorKind> {
    if (kind !== "archive" || typeof manifest.zip !== "string") return kind;
    return (await serverRefuses(deps.loader, manifest.zip)) ? "server" : kind;
  }

  function selectedTarget(): ActionTarget | null {
    const game = selectView(state).selectedGame;
    return game ? { id: game.id, name: game.name } : null;
  }

  /** A registry game for the panel's actions; its name comes from the kept catalogue when known. */
  function installedTarget(gameId: string): ActionTarget | null {
    if (!Object.hasOwn(state.installedGames, gameId)) return null;
    const known = state.knownGames.find((game) => game.id === gameId);
    return { id: gameId, name: known?.name ?? gameId };
  }

  async function launchTarget(target: ActionTarget | null): Promise<void> {
    // a double click must not start a second copy: the native side would
    if (!target || isBusy() || isRunning(target.id)) return;
    await runBusy("launch", target, {
      starting: starting("launchingGame", target.name),
      run: async () => {
        await deps.native.launchGame(target.id);
        onGameStarted({ gameId: target.id });
      },
      done: () => finished(target.name, "launched"),
      failure: { diagnostic: "LAUNCH ERROR =", textKey: "launchError" },
    });
  }

  async function removeTarget(target: ActionTarget | null): Promise<void> {
    if (!target || isBusy()) return;
    if (!deps.dialogs.confirm(`${tNow("deleteConfirm")} ${target.name}`)) return;
    await runBusy("delete", target, {
      starting: starting("deletingGame", target.name),
      run: async () => {
        await deps.native.deleteGame(target.id);
        forgetVerifyResult(target.id);
        await reloadRegistry();
        void reloadDiskSize(target.id);
      },
      done: () => finished(target.name, "deleted"),
      failure: { diagnostic: "DELETE ERROR =", textKey: "deleteError" },
    });
  }

  // Not a busy action: the folder opens beside whatever runs.
  async function openResourcesOfTarget(target: ActionTarget | null): Promise<void> {
    if (!target || isBusy()) return;
    set({ status: starting("resourcesOpening", target.name) });
    try {
      await deps.native.openGameResources(target.id);
      set({ status: labelled("resourcesOpened", target.name) });
    } catch (error) {
      deps.console.error("OPEN RESOURCES ERROR =", error);
      set({ status: labelled("resourcesError", target.name) });
      deps.dialogs.alert(`${tNow("resourcesError")} : ${errorText(error)}`);
    }
  }

  function onInstallProgress(payload: unknown): void {
    const event = payload as InstallProgress | null;
    // only this page's own install feeds the bar; the native side may be installing others
    if (!event || event.gameId !== installingGameId) return;
    speedSamples = addSample(speedSamples, { at: deps.clock.now(), bytes: event.receivedBytes ?? 0 });
    const speed = event.phase === "download" ? bytesPerSecond(speedSamples) : null;
    if (event.phase === "download") receivedBytes = event.receivedBytes ?? 0;
    const previous = state.progress?.gameId === event.gameId ? state.progress : null;
    set({ progress: { gameId: event.gameId, ...progressView(event, speed, previous) } });
  }

  // The native side asks before its window closes while an install runs; the
  // partial download stays for the next install either way.
  async function onCloseRequested(): Promise<void> {
    if (state.busyAction === "install") {
      if (!deps.dialogs.confirm(tNow("closeDuringInstall"))) return;
      // paused first, so that the launcher ends at once instead of finishing the install unseen
      await deps.native.cancelInstall(installingGameId).catch(() => {});
    }
    deps.native.exitLauncher().catch((error) => deps.console.error("EXIT ERROR =", error));
  }

  const actions: LauncherActions = {
    start() {
      storeLanguage(deps.storage, state.currentLanguage);
      const version = deps.native.launcherVersion();
      set({ launcherVersion: version, updatedTo: takeUpdatedVersion(deps.storage, version) });
      followSelection();
      const catalogueTask = loadCatalogueAtStart();
      void Promise.all([reloadRegistry(), catalogueTask]).then(() => {
        void loadRemoteVersions();
        return runSelfUpdate({
          check: deps.native.checkForUpdate,
          downloadAndInstall: deps.native.downloadAndInstallUpdate,
          restart: deps.native.restartLauncher,
          listen: deps.native.listen,
          setStatus: (status) => set({ status: typeof status === "string" ? [status] : status }),
          waitingText: () => [{ key: "updateWaiting" }],
          alert: (text) => deps.dialogs.alert(text),
          console: deps.console,
        });
      });
      void reloadKeptDownloads();
      void reloadRunningGames();
      void reloadPlayStats();
      const stopListening = deps.native.listen("install-progress", onInstallProgress);
      const stopStartedListening = deps.native.listen("game-started", onGameStarted);
      const stopExitedListening = deps.native.listen("game-exited", onGameExited);
      const stopCloseListening = deps.native.listen("close-requested", () => void onCloseRequested());
      const stopVerifyListening = deps.native.listen("verify-progress", onVerifyProgress);
      return () => {
        stopListening();
        stopVerifyListening();
        stopCloseListening();
        stopStartedListening();
        stopExitedListening();
        stopRetrying();
        stopDetailsRetrying();
      };
    },

    selectGame(id) {
      if (isBusy() || id === state.selectedGameId) return;
      set({ selectedGameId: id });
      followSelection();
    },

    goHome() {
      if (isBusy() || state.selectedGameId === "") return;
      set({ selectedGameId: "" });
      followSelection();
    },

    changeLanguage(code) {
      if (isBusy() || code === state.currentLanguage) return;
      set({ currentLanguage: code });
      storeLanguage(deps.storage, code);
    },

    changeSearch(text) {
      if (isBusy()) return;
      set({ searchText: text });
    },

    async install() {
      const target = selectedTarget();
      const manifest = selectedManifest(state);
      if (!target || !manifest || isBusy()) return;
      const wasInstalled = selectView(state).isInstalled;
      installingGameId = target.id;
      receivedBytes = 0;
      speedSamples = [];
      set({ progress: null });
      let paused = false;
      try {
        await runBusy("install", target, {
          starting: starting(wasInstalled ? "updatingGame" : "installingGame", target.name),
          run: async () => {
            try {
              await deps.native.installGame(manifest);
            } catch (error) {
              // a pause is the player's choice, not a failure to report
              if (error !== INSTALL_PAUSED) throw error;
              paused = true;
              set({ pausedBytes: { ...state.pausedBytes, [target.id]: receivedBytes } });
              return;
            }
            forgetKeptDownload(target.id);
            forgetVerifyResult(target.id);
            await reloadRegistry();
            void reloadDiskSize(target.id);
          },
          done: () => (paused ? [{ key: "installPausedFor" }, " ", target.name] : finished(target.name, "ready")),
          failure: { diagnostic: "INSTALL ERROR =", textKey: "installationError", refine: (kind) => archiveOrServer(kind, manifest) },
        });
      } finally {
        installingGameId = "";
        set({ progress: null });
        // a failed or paused install may have kept its download, a finished one has not
        void reloadKeptDownloads();
      }
    },

    pause() {
      if (state.busyAction !== "install" || !installingGameId) return;
      deps.native.cancelInstall(installingGameId).catch((error) => deps.console.error("PAUSE ERROR =", error));
    },

    launch() {
      return launchTarget(selectedTarget());
    },

    async refresh() {
      const game = selectView(state).selectedGame;
      if (!game || isBusy()) return;
      await runBusy("refresh", game, {
        starting: starting("refreshingGame", game.name),
        run: async () => {
          await loadDetailsFor(game);
          await reloadRegistry();
        },
        done: () => finished(game.name, "refreshed"),
      });
    },

    remove() {
      return removeTarget(selectedTarget());
    },

    openResources() {
      return selectView(state).isInstalled ? openResourcesOfTarget(selectedTarget()) : Promise.resolve();
    },

    openLink(url) {
      deps.native.openUrl(url).catch((error) => deps.console.error("Erreur ouverture lien:", error));
    },

    openShop() {
      actions.openLink(deps.native.shopUrl());
    },

    openCommunity() {
      actions.openLink(deps.native.communityUrl());
    },

    retryCatalogue: retryCatalogueOnce,
    launchInstalled: (gameId) => launchTarget(installedTarget(gameId)),
    openResourcesOf: (gameId) => openResourcesOfTarget(installedTarget(gameId)),
    removeInstalled: (gameId) => removeTarget(installedTarget(gameId)),

    async verify() {
      const target = selectedTarget();
      if (!target || isBusy() || !selectView(state).isInstalled) return;
      set({ verifyResult: null, verifyProgress: null });
      try {
        await runBusy("verify", target, {
          starting: starting("verifyingGame", target.name),
          run: async () => {
            const report = (await deps.native.verifyGame(target.id)) as VerifyReport;
            set({ verifyResult: { gameId: target.id, checked: report.checked, damaged: report.damaged ?? [], missing: report.missing ?? [] } });
          },
          done: () => finished(target.name, "verified"),
          failure: { diagnostic: "VERIFY ERROR =", textKey: "verifyError" },
        });
      } finally {
        set({ verifyProgress: null });
      }
    },

    async repair() {
      const target = selectedTarget();
      const manifest = selectedManifest(state);
      if (!target || !manifest || isBusy() || isRunning(target.id)) return;
      await runBusy("repair", target, {
        starting: starting("repairingGame", target.name),
        run: async () => {
          await deps.native.repairGame(manifest);
          forgetVerifyResult(target.id);
          void reloadDiskSize(target.id);
        },
        done: () => finished(target.name, "repaired"),
        failure: { diagnostic: "REPAIR ERROR =", textKey: "repairError" },
      });
    },

    dismissUpdated() {
      set({ updatedTo: "" });
    },

    dismissError() {
      set({ actionError: null });
    },

    async discardDownload() {
      const target = selectedTarget();
      const bytes = target ? keptBytes(state, target.id) : null;
      if (!target || bytes === null || isBusy()) return;
      if (!deps.dialogs.confirm(fill(tNow("discardConfirm"), { size: formatBytes(bytes, state.currentLanguage) }))) return;
      await runBusy("discard", target, {
        starting: starting("discardingDownload", target.name),
        run: async () => {
          await deps.native.discardDownload(target.id);
          forgetKeptDownload(target.id);
          await reloadKeptDownloads();
        },
        done: () => finished(target.name, "downloadDiscarded"),
        failure: { diagnostic: "DISCARD DOWNLOAD ERROR =", textKey: "discardError" },
      });
    },

    async stop(gameId) {
      if (!isRunning(gameId) || state.stoppingGameId !== "") return;
      set({ stoppingGameId: gameId });
      try {
        await deps.native.stopGame(gameId);
      } catch (error) {
        deps.console.error("STOP ERROR =", error);
        deps.dialogs.alert(`${tNow("stopError")} : ${errorText(error)}`);
      } finally {
        set({ stoppingGameId: "" });
        await reloadRunningGames();
      }
    },
  };

  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    actions,
  };
}
