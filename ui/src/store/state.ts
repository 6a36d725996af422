// The page's whole state, and the values the screen derives from it.
import { buildPatchNoteList, type CatalogueEntry, type GameDetails, type Manifest, type PatchNoteItem } from "../logic/catalogue";
import { deriveGameView, filterGames, gameBadge, type BusyAction, type GameBadge, type GameView, type InstalledGames } from "../logic/derive";
import type { ErrorKind } from "../logic/errorHelp";
import { installedGamesToShow, type KnownGame } from "../logic/catalogueCache";
import type { ProgressView } from "../logic/progress";
import { translate, type LanguageCode, type TextKey } from "../logic/texts";
import type { KeptDownload, PlayStat, RunningGame, VerifyProgress, VerifyReport } from "../bridge";

export interface HeldDetails extends GameDetails {
  gameId: string;
}

export type HeldProgress = ProgressView & { gameId: string };

/**
 * A piece of the status line: a fixed text (a game's name, a self-update
 * message), or an entry of the text table looked up when the line is shown,
 * in `language` when the entry is pinned to one.
 */
export type StatusPart = string | { key: TextKey; language?: LanguageCode };
export type StatusLine = readonly StatusPart[];

/** The last failed action's error, shown on its game's page with what to do next. */
export interface ActionError {
  gameId: string;
  action: Exclude<BusyAction, "">;
  /** The failure text of the action, as its alert shows it. */
  failureKey: TextKey;
  kind: ErrorKind;
  text: string;
}

export interface LauncherState {
  /** Catalogue texts keep the language the page started in. */
  startLanguage: LanguageCode;
  currentLanguage: LanguageCode;
  catalogueEntries: CatalogueEntry[];
  catalogueLoading: boolean;
  /** The last catalogue load did not get the document; the page retries until it does. */
  catalogueFailed: boolean;
  catalogueRetrying: boolean;
  /** Names and pictures of the last catalogue that loaded, this run's or an earlier one's. */
  knownGames: KnownGame[];
  selectedGameId: string;
  details: HeldDetails | null;
  detailsLoading: boolean;
  installedGames: InstalledGames;
  /** The registry's error text when it could not be read, else empty. */
  registryError: string;
  busyAction: BusyAction;
  /** The game the busy action works on. */
  busyGameId: string;
  searchText: string;
  /** Kept as its parts, so that a change of language says it again in the new one. */
  status: StatusLine;
  progress: HeldProgress | null;
  /** Bytes a paused install left on disk, by game, for the Resume button. */
  pausedBytes: Record<string, number>;
  /** Partial downloads the native side keeps, by game, from this run or an earlier one. */
  keptDownloads: Record<string, KeptDownload>;
  /** The version each game's manifest offers, by game, once loaded. */
  remoteVersions: Record<string, string>;
  /** Games the launcher started that still run, by game. */
  runningGames: Record<string, RunningGame>;
  /** The game whose stop was asked and has not ended yet, else empty. */
  stoppingGameId: string;
  playStats: Record<string, PlayStat>;
  /** Bytes an installed game takes on disk, by game, once asked. */
  diskSizes: Record<string, number>;
  /** The archive's length the server declared, by game. */
  downloadSizes: Record<string, number>;
  /** The last file check of a game, until it is repaired, reinstalled or deleted. */
  verifyResult: (VerifyReport & { gameId: string }) | null;
  verifyProgress: VerifyProgress | null;
  actionError: ActionError | null;
  launcherVersion: string;
  /** The version a self-update brought, shown once at the first start after it; else empty. */
  updatedTo: string;
}

const FIRST_STATUS = "Chargement...";

export function initialState(language: LanguageCode, knownGames: KnownGame[] = []): LauncherState {
  return {
    startLanguage: language,
    currentLanguage: language,
    catalogueEntries: [],
    catalogueLoading: true,
    catalogueFailed: false,
    catalogueRetrying: false,
    knownGames,
    selectedGameId: "",
    details: null,
    detailsLoading: false,
    installedGames: {},
    registryError: "",
    busyAction: "",
    busyGameId: "",
    searchText: "",
    status: [FIRST_STATUS],
    progress: null,
    pausedBytes: {},
    keptDownloads: {},
    remoteVersions: {},
    runningGames: {},
    stoppingGameId: "",
    playStats: {},
    diskSizes: {},
    downloadSizes: {},
    verifyResult: null,
    verifyProgress: null,
    actionError: null,
    launcherVersion: "",
    updatedTo: "",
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

export function selectView(state: LauncherState): GameView {
  return deriveGameView({
    catalogueEntries: state.catalogueEntries,
    selectedGameId: state.selectedGameId,
    selectedManifest: selectedManifest(state),
    installedGames: state.installedGames,
    busyAction: state.busyAction,
  });
}

/** Remembers its last answer, so a selector hook sees the same list until its inputs change. */
function lastAnswer<A extends unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let lastArgs: A | null = null;
  let last!: R;
  return (...args: A) => {
    if (!lastArgs || args.some((arg, index) => !Object.is(arg, lastArgs![index]))) {
      last = compute(...args);
      lastArgs = args;
    }
    return last;
  };
}

const filtered = lastAnswer(filterGames);
export const selectFilteredGames = (state: LauncherState): CatalogueEntry[] => filtered(state.catalogueEntries, state.searchText);

const patchNotes = lastAnswer(buildPatchNoteList);
export const selectPatchNoteList = (state: LauncherState): PatchNoteItem[] => {
  const document = state.details && state.details.gameId === state.selectedGameId ? state.details.patchNotes : null;
  return patchNotes(document, state.currentLanguage);
};

const installedToShow = lastAnswer((installed: InstalledGames, known: KnownGame[]) => installedGamesToShow(Object.keys(installed), known));
export const selectInstalledGamesToShow = (state: LauncherState): KnownGame[] => installedToShow(state.installedGames, state.knownGames);

/** The selected game's details were asked for and did not come. */
export function selectDetailsFailed(state: LauncherState): boolean {
  return !state.detailsLoading && state.details !== null && state.details.gameId === state.selectedGameId && state.details.manifest === null;
}

/** Bytes of a game's kept partial download, or null when there is none. */
export function keptBytes(state: LauncherState, gameId: string): number | null {
  if (Object.hasOwn(state.keptDownloads, gameId)) return state.keptDownloads[gameId].bytes;
  return Object.hasOwn(state.pausedBytes, gameId) ? state.pausedBytes[gameId] : null;
}

const badges = lastAnswer((entries: CatalogueEntry[], installed: InstalledGames, remote: Record<string, string>, kept: Record<string, KeptDownload>, paused: Record<string, number>, running: Record<string, RunningGame>) => {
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
});
export const selectBadges = (state: LauncherState) =>
  badges(state.catalogueEntries, state.installedGames, state.remoteVersions, state.keptDownloads, state.pausedBytes, state.runningGames);
