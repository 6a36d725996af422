// Installs and updates: the progress of the one running, Pause, and the
// partial downloads kept for Resume.
import { INSTALL_PAUSED, type InstallProgress, type KeptDownload } from "../bridge";
import { serverRefuses, type Manifest } from "../logic/catalogue";
import type { ErrorKind } from "../logic/errorHelp";
import { addSample, bytesPerSecond, progressView, type ProgressView, type SpeedSample } from "../logic/progress";
import { fill } from "../logic/texts";
import { formatBytes } from "../logic/units";
import { finished, starting, type ActivitySlice } from "./activitySlice";
import { keptBytes, selectView, selectedManifest, selectedTarget } from "./selectors";
import { readMap, without, type SliceContext } from "./slice";

export type HeldProgress = ProgressView & { gameId: string };

export interface InstallState {
  progress: HeldProgress | null;
  /** Bytes a paused install left on disk, by game, for the Resume button. */
  pausedBytes: Record<string, number>;
  /** Partial downloads the native side keeps, by game, from this run or an earlier one. */
  keptDownloads: Record<string, KeptDownload>;
}

export function initialInstall(): InstallState {
  return { progress: null, pausedBytes: {}, keptDownloads: {} };
}

export interface InstallLinks {
  runBusy: ActivitySlice["runBusy"];
  reloadRegistry(): Promise<void>;
  reloadDiskSize(gameId: string): Promise<void>;
  forgetVerifyResult(gameId: string): void;
}

export function createInstallSlice(context: SliceContext<InstallState>, links: InstallLinks) {
  const { deps, get, set, isBusy } = context;
  let speedSamples: SpeedSample[] = [];
  let installingGameId = "";
  let receivedBytes = 0;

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
    set({ pausedBytes: without(get().pausedBytes, gameId), keptDownloads: without(get().keptDownloads, gameId) });
  }

  function onInstallProgress(payload: unknown): void {
    const event = payload as InstallProgress | null;
    // only this page's own install feeds the bar; the native side may be installing others
    if (!event || event.gameId !== installingGameId) return;
    speedSamples = addSample(speedSamples, { at: deps.clock.now(), bytes: event.receivedBytes ?? 0 });
    const speed = event.phase === "download" ? bytesPerSecond(speedSamples) : null;
    if (event.phase === "download") receivedBytes = event.receivedBytes ?? 0;
    const previous = get().progress?.gameId === event.gameId ? get().progress : null;
    set({ progress: { gameId: event.gameId, ...progressView(event, speed, previous) } });
  }

  // The native side asks before its window closes while an install runs; the
  // partial download stays for the next install either way.
  async function onCloseRequested(): Promise<void> {
    if (get().busyAction === "install") {
      if (!deps.dialogs.confirm(context.textNow("closeDuringInstall"))) return;
      // paused first, so that the launcher ends at once instead of finishing the install unseen
      await deps.native.cancelInstall(installingGameId).catch(() => {});
    }
    deps.native.exitLauncher().catch((error) => deps.console.error("EXIT ERROR =", error));
  }

  // An error page taken for the archive is the server's fault, not the archive's.
  async function archiveOrServer(kind: ErrorKind, manifest: Manifest): Promise<ErrorKind> {
    if (kind !== "archive" || typeof manifest.zip !== "string") return kind;
    return (await serverRefuses(deps.loader, manifest.zip)) ? "server" : kind;
  }

  return {
    reloadKeptDownloads,
    onInstallProgress,
    onCloseRequested,
    actions: {
      async install(): Promise<void> {
        const target = selectedTarget(get());
        const manifest = selectedManifest(get());
        if (!target || !manifest || isBusy()) return;
        const wasInstalled = selectView(get()).isInstalled;
        installingGameId = target.id;
        receivedBytes = 0;
        speedSamples = [];
        set({ progress: null });
        let paused = false;
        try {
          await links.runBusy("install", target, {
            starting: starting(wasInstalled ? "updatingGame" : "installingGame", target.name),
            run: async () => {
              try {
                await deps.native.installGame(manifest);
              } catch (error) {
                // a pause is the player's choice, not a failure to report
                if (error !== INSTALL_PAUSED) throw error;
                paused = true;
                set({ pausedBytes: { ...get().pausedBytes, [target.id]: receivedBytes } });
                return;
              }
              forgetKeptDownload(target.id);
              links.forgetVerifyResult(target.id);
              await links.reloadRegistry();
              void links.reloadDiskSize(target.id);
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

      /** Asks the native side to pause the running install; its download stays for Resume. */
      pause(): void {
        if (get().busyAction !== "install" || !installingGameId) return;
        deps.native.cancelInstall(installingGameId).catch((error) => deps.console.error("PAUSE ERROR =", error));
      },

      /** Removes a game's kept partial download, after the player confirms. */
      async discardDownload(): Promise<void> {
        const target = selectedTarget(get());
        const bytes = target ? keptBytes(get(), target.id) : null;
        if (!target || bytes === null || isBusy()) return;
        if (!deps.dialogs.confirm(fill(context.textNow("discardConfirm"), { size: formatBytes(bytes, get().currentLanguage) }))) return;
        await links.runBusy("discard", target, {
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
    },
  };
}
