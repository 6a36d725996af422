// The check of an installed game's files, and the repair of what it found.
import type { VerifyProgress, VerifyReport } from "../bridge";
import { finished, starting, type ActivitySlice } from "./activitySlice";
import { selectView, selectedManifest, selectedTarget } from "./selectors";
import type { SliceContext } from "./slice";

export interface VerifyState {
  /** The last file check of a game, until it is repaired, reinstalled or deleted. */
  verifyResult: (VerifyReport & { gameId: string }) | null;
  verifyProgress: VerifyProgress | null;
}

export function initialVerify(): VerifyState {
  return { verifyResult: null, verifyProgress: null };
}

export interface VerifyLinks {
  runBusy: ActivitySlice["runBusy"];
  isRunning(gameId: string): boolean;
  reloadDiskSize(gameId: string): Promise<void>;
}

export function createVerifySlice(context: SliceContext<VerifyState>, links: VerifyLinks) {
  const { deps, get, set, isBusy } = context;

  /** A check's result no longer says anything once the files changed. */
  function forgetVerifyResult(gameId: string): void {
    if (get().verifyResult?.gameId === gameId) set({ verifyResult: null });
  }

  function onVerifyProgress(payload: unknown): void {
    const event = payload as VerifyProgress | null;
    if (!event || get().busyAction !== "verify" || event.gameId !== get().busyGameId) return;
    set({ verifyProgress: event });
  }

  return {
    forgetVerifyResult,
    onVerifyProgress,
    actions: {
      /** Checks the selected game's files against what its release installed. */
      async verify(): Promise<void> {
        const target = selectedTarget(get());
        if (!target || isBusy() || !selectView(get()).isInstalled) return;
        set({ verifyResult: null, verifyProgress: null });
        try {
          await links.runBusy("verify", target, {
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

      /** Fetches again the files the last check found damaged or missing. */
      async repair(): Promise<void> {
        const target = selectedTarget(get());
        const manifest = selectedManifest(get());
        if (!target || !manifest || isBusy() || links.isRunning(target.id)) return;
        await links.runBusy("repair", target, {
          starting: starting("repairingGame", target.name),
          run: async () => {
            await deps.native.repairGame(manifest);
            forgetVerifyResult(target.id);
            void links.reloadDiskSize(target.id);
          },
          done: () => finished(target.name, "repaired"),
          failure: { diagnostic: "REPAIR ERROR =", textKey: "repairError" },
        });
      },
    },
  };
}
