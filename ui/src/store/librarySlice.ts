// The games installed on this machine as the native registry lists them, with
// their folders and the room they take on disk.
import { errorText } from "../bridge";
import { readInstalledGames, type InstalledGames } from "../logic/derive";
import { finished, labelled, starting, type ActionTarget, type ActivitySlice, type StatusLine } from "./activitySlice";
import { installedTarget, selectView, selectedTarget } from "./selectors";
import { without, type SliceContext } from "./slice";

export interface LibraryState {
  installedGames: InstalledGames;
  /** The registry's error text when it could not be read, else empty. */
  registryError: string;
  /** Bytes an installed game takes on disk, by game, once asked. */
  diskSizes: Record<string, number>;
}

export function initialLibrary(): LibraryState {
  return { installedGames: {}, registryError: "", diskSizes: {} };
}

export interface LibraryLinks {
  runBusy: ActivitySlice["runBusy"];
  say(status: StatusLine): void;
  forgetVerifyResult(gameId: string): void;
}

export function createLibrarySlice(context: SliceContext<LibraryState>, links: LibraryLinks) {
  const { deps, get, set, isBusy } = context;

  async function reloadRegistry(): Promise<void> {
    try {
      set({ installedGames: readInstalledGames(await deps.native.getInstalledGames()), registryError: "" });
    } catch (error) {
      set({ installedGames: {}, registryError: errorText(error) });
      deps.console.error("GET INSTALLED ERROR =", error);
    }
  }

  async function reloadDiskSize(gameId: string): Promise<void> {
    if (!Object.hasOwn(get().installedGames, gameId)) {
      if (Object.hasOwn(get().diskSizes, gameId)) set({ diskSizes: without(get().diskSizes, gameId) });
      return;
    }
    try {
      const answer = (await deps.native.getDiskUsage(gameId)) as { bytes?: unknown } | null;
      if (typeof answer?.bytes === "number") set({ diskSizes: { ...get().diskSizes, [gameId]: answer.bytes } });
    } catch (error) {
      deps.console.error("GET DISK USAGE ERROR =", error);
    }
  }

  async function removeTarget(target: ActionTarget | null): Promise<void> {
    if (!target || isBusy()) return;
    if (!deps.dialogs.confirm(`${context.textNow("deleteConfirm")} ${target.name}`)) return;
    await links.runBusy("delete", target, {
      starting: starting("deletingGame", target.name),
      run: async () => {
        await deps.native.deleteGame(target.id);
        links.forgetVerifyResult(target.id);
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
    links.say(starting("resourcesOpening", target.name));
    try {
      await deps.native.openGameResources(target.id);
      links.say(labelled("resourcesOpened", target.name));
    } catch (error) {
      deps.console.error("OPEN RESOURCES ERROR =", error);
      links.say(labelled("resourcesError", target.name));
      deps.dialogs.alert(`${context.textNow("resourcesError")} : ${errorText(error)}`);
    }
  }

  return {
    reloadRegistry,
    reloadDiskSize,
    actions: {
      remove: () => removeTarget(selectedTarget(get())),
      openResources: () => (selectView(get()).isInstalled ? openResourcesOfTarget(selectedTarget(get())) : Promise.resolve()),
      /** The installed-games panel's actions, on a game the catalogue may not know. */
      openResourcesOf: (gameId: string) => openResourcesOfTarget(installedTarget(get(), gameId)),
      removeInstalled: (gameId: string) => removeTarget(installedTarget(get(), gameId)),
    },
  };
}
