// The server's list of games, the copy kept for when it is away, and the
// versions each installed game's manifest offers.
import { loadCatalogue, loadRemoteVersion, type CatalogueEntry } from "../logic/catalogue";
import { readStoredCatalogue, storeCatalogue, type KnownGame } from "../logic/catalogueCache";
import type { TextKey } from "../logic/texts";
import type { StatusLine } from "./activitySlice";
import type { SliceContext } from "./slice";

/** How often the page asks again for a catalogue, or a selected game's details, that failed. */
export const CATALOGUE_RETRY_MS = 30_000;

export interface CatalogueState {
  catalogueEntries: CatalogueEntry[];
  catalogueLoading: boolean;
  /** The last catalogue load did not get the document; the page retries until it does. */
  catalogueFailed: boolean;
  catalogueRetrying: boolean;
  /** Names and pictures of the last catalogue that loaded, this run's or an earlier one's. */
  knownGames: KnownGame[];
  /** The version each game's manifest offers, by game, once loaded. */
  remoteVersions: Record<string, string>;
}

export function initialCatalogue(knownGames: KnownGame[]): CatalogueState {
  return { catalogueEntries: [], catalogueLoading: true, catalogueFailed: false, catalogueRetrying: false, knownGames, remoteVersions: {} };
}

export interface CatalogueLinks {
  say(status: StatusLine): void;
  /** The selection follows the list that came: a game it no longer holds is not shown. */
  followSelection(): void;
  clearSelection(): void;
}

export function createCatalogueSlice(context: SliceContext<CatalogueState>, links: CatalogueLinks) {
  const { deps, get, set, isBusy } = context;
  let stopRetrying = () => {};

  // catalogue texts keep the language the page started in
  const catalogueStatus = (key: TextKey): StatusLine => [{ key, language: get().startLanguage }];

  function keepCatalogue(entries: CatalogueEntry[]): void {
    storeCatalogue(deps.storage, entries);
    set({ knownGames: readStoredCatalogue(deps.storage) });
  }

  function keepRemoteVersion(gameId: string, version: unknown): void {
    if (typeof version !== "string" || get().remoteVersions[gameId] === version) return;
    set({ remoteVersions: { ...get().remoteVersions, [gameId]: version } });
  }

  // Only installed games can have an update to mark in the library.
  async function loadRemoteVersions(): Promise<void> {
    const { catalogueEntries, installedGames, remoteVersions } = get();
    const installed = catalogueEntries.filter((entry) => Object.hasOwn(installedGames, entry.id) && !Object.hasOwn(remoteVersions, entry.id));
    await Promise.all(installed.map(async (entry) => keepRemoteVersion(entry.id, await loadRemoteVersion(deps.loader, entry))));
  }

  function startRetrying(): void {
    set({ catalogueFailed: true });
    stopRetrying();
    stopRetrying = deps.clock.every(CATALOGUE_RETRY_MS, () => {
      // a list that changes under a running action would move the ground under the player
      if (!isBusy()) void retryCatalogue();
    });
  }

  async function loadAtStart(): Promise<void> {
    links.say(catalogueStatus("loadingGames"));
    const { entries, failed } = await loadCatalogue(deps.loader, deps.native.catalogueBaseUrl());
    context.batch(() => {
      set({ catalogueEntries: entries, catalogueLoading: false });
      links.clearSelection();
    });
    links.followSelection();
    const key: TextKey = failed ? "serverError" : entries.length > 0 ? "libraryLoaded" : "noGamesAvailable";
    links.say(catalogueStatus(key));
    if (failed) startRetrying();
    else keepCatalogue(entries);
  }

  // The catalogue that comes back fills the list without touching anything else on screen.
  async function retryCatalogue(): Promise<void> {
    if (!get().catalogueFailed || get().catalogueRetrying) return;
    set({ catalogueRetrying: true });
    const { entries, failed } = await loadCatalogue(deps.loader, deps.native.catalogueBaseUrl());
    if (failed) {
      set({ catalogueRetrying: false });
      return;
    }
    stopRetrying();
    keepCatalogue(entries);
    set({ catalogueEntries: entries, catalogueFailed: false, catalogueRetrying: false });
    links.followSelection();
    void loadRemoteVersions();
    links.say(catalogueStatus(entries.length > 0 ? "libraryLoaded" : "noGamesAvailable"));
  }

  return {
    loadAtStart,
    loadRemoteVersions,
    keepRemoteVersion,
    stop: () => stopRetrying(),
    actions: {
      /** Asks the server for the catalogue again after it failed; a no-op once it has loaded. */
      retryCatalogue,
    },
  };
}
