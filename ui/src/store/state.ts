// The page's whole state, and the values the screen derives from it.
import { buildPatchNoteList, type CatalogueEntry, type GameDetails, type Manifest, type PatchNoteItem } from "../logic/catalogue";
import { deriveGameView, filterGames, type BusyAction, type GameView, type InstalledGames } from "../logic/derive";
import type { ProgressView } from "../logic/progress";
import type { LanguageCode } from "../logic/texts";

export interface HeldDetails extends GameDetails {
  gameId: string;
}

export type HeldProgress = ProgressView & { gameId: string };

export interface LauncherState {
  /** Catalogue texts keep the language the page started in. */
  startLanguage: LanguageCode;
  currentLanguage: LanguageCode;
  catalogueEntries: CatalogueEntry[];
  catalogueLoading: boolean;
  selectedGameId: string;
  details: HeldDetails | null;
  detailsLoading: boolean;
  installedGames: InstalledGames;
  busyAction: BusyAction;
  searchText: string;
  status: string;
  progress: HeldProgress | null;
}

const FIRST_STATUS = "Chargement...";

export function initialState(language: LanguageCode): LauncherState {
  return {
    startLanguage: language,
    currentLanguage: language,
    catalogueEntries: [],
    catalogueLoading: true,
    selectedGameId: "",
    details: null,
    detailsLoading: false,
    installedGames: {},
    busyAction: "",
    searchText: "",
    status: FIRST_STATUS,
    progress: null,
  };
}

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
