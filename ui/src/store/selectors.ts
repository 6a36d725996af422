// What the screen derives from the state. A selector that builds an object or
// a list answers with the very same one while the parts it reads are the same,
// so that a component subscribed to it draws again only when it changed.
import { buildPatchNoteList, type CatalogueEntry, type Manifest, type PatchNoteItem } from "../logic/catalogue";
import { deriveGameView, filterGames, gameBadge, type GameBadge, type GameView } from "../logic/derive";
import { installedGamesToShow, type KnownGame } from "../logic/catalogueCache";
import { translate, type LanguageCode } from "../logic/texts";
import type { ActionTarget, StatusLine } from "./activitySlice";
import type { LauncherState } from "./state";

type Selector<T> = (state: LauncherState) => T;

/**
 * A selector computed from what `inputs` select; it computes again only when
 * one of them answers with another value than the last time.
 */
export function memoSelector<P extends unknown[], R>(inputs: [...{ [K in keyof P]: Selector<P[K]> }], compute: (...parts: P) => R): Selector<R> {
  let lastParts: unknown[] | null = null;
  let last!: R;
  return (state) => {
    const parts = inputs.map((input) => input(state));
    if (!lastParts || parts.some((part, index) => !Object.is(part, lastParts![index]))) {
      last = compute(...(parts as P));
      lastParts = parts;
    }
    return last;
  };
}

export function statusText(line: StatusLine, language: LanguageCode): string {
  return line.map((part) => (typeof part === "string" ? part : translate(part.language ?? language, part.key))).join("");
}

export const selectStatusText = (state: LauncherState): string => statusText(state.status, state.currentLanguage);

/** Details held for another game than the selected one never show. */
export function selectedManifest(state: LauncherState): Manifest | null {
  return state.details && state.details.gameId === state.selectedGameId ? state.details.manifest : null;
}

export const selectView: Selector<GameView> = memoSelector(
  [(state) => state.catalogueEntries, (state) => state.selectedGameId, selectedManifest, (state) => state.installedGames, (state) => state.busyAction],
  (catalogueEntries, selectedGameId, manifest, installedGames, busyAction) =>
    deriveGameView({ catalogueEntries, selectedGameId, selectedManifest: manifest, installedGames, busyAction }),
);

export const selectFilteredGames: Selector<CatalogueEntry[]> = memoSelector([(state) => state.catalogueEntries, (state) => state.searchText], filterGames);

export const selectPatchNoteList: Selector<PatchNoteItem[]> = memoSelector(
  [(state) => (state.details && state.details.gameId === state.selectedGameId ? state.details.patchNotes : null), (state) => state.currentLanguage],
  buildPatchNoteList,
);

export const selectInstalledGamesToShow: Selector<KnownGame[]> = memoSelector([(state) => state.installedGames, (state) => state.knownGames], (installed, known) =>
  installedGamesToShow(Object.keys(installed), known),
);

/** The selected game's details were asked for and did not come. */
export function selectDetailsFailed(state: LauncherState): boolean {
  return !state.detailsLoading && state.details !== null && state.details.gameId === state.selectedGameId && state.details.manifest === null;
}

/** Bytes of a game's kept partial download, or null when there is none. */
export function keptBytes(state: LauncherState, gameId: string): number | null {
  if (Object.hasOwn(state.keptDownloads, gameId)) return state.keptDownloads[gameId].bytes;
  return Object.hasOwn(state.pausedBytes, gameId) ? state.pausedBytes[gameId] : null;
}

export const selectBadges: Selector<Record<string, GameBadge | null>> = memoSelector(
  [
    (state) => state.catalogueEntries,
    (state) => state.installedGames,
    (state) => state.remoteVersions,
    (state) => state.keptDownloads,
    (state) => state.pausedBytes,
    (state) => state.runningGames,
  ],
  (entries, installed, remote, kept, paused, running) => {
    const marks: Record<string, GameBadge | null> = {};
    for (const entry of entries) {
      marks[entry.id] = gameBadge({
        running: Object.hasOwn(running, entry.id),
        kept: Object.hasOwn(kept, entry.id) || Object.hasOwn(paused, entry.id),
        installed: Object.hasOwn(installed, entry.id) ? installed[entry.id] : undefined,
        remoteVersion: Object.hasOwn(remote, entry.id) ? remote[entry.id] : undefined,
      });
    }
    return marks;
  },
);

/** The install progress a game's page shows: only while that game's install runs. */
export function selectInstallProgressOf(state: LauncherState, gameId: string) {
  return state.busyAction === "install" && state.progress?.gameId === gameId ? state.progress : null;
}

/** The selected game, for the actions on it. */
export function selectedTarget(state: LauncherState): ActionTarget | null {
  const game = selectView(state).selectedGame;
  return game ? { id: game.id, name: game.name } : null;
}

/** A registry game for the installed-games panel's actions; its name comes from the kept catalogue when known. */
export function installedTarget(state: LauncherState, gameId: string): ActionTarget | null {
  if (!Object.hasOwn(state.installedGames, gameId)) return null;
  const known = state.knownGames.find((game) => game.id === gameId);
  return { id: gameId, name: known?.name ?? gameId };
}
