// The game the player looks at, and its manifest, patch notes and download
// size as the server gives them.
import { loadDownloadSize, loadGameDetails, type CatalogueEntry, type GameDetails } from "../logic/catalogue";
import { finished, starting, type ActivitySlice } from "./activitySlice";
import { CATALOGUE_RETRY_MS } from "./catalogueSlice";
import { selectDetailsFailed, selectView } from "./selectors";
import type { SliceContext } from "./slice";

export interface HeldDetails extends GameDetails {
  gameId: string;
}

export interface SelectionState {
  selectedGameId: string;
  details: HeldDetails | null;
  detailsLoading: boolean;
  /** The archive's length the server declared, by game. */
  downloadSizes: Record<string, number>;
}

export function initialSelection(): SelectionState {
  return { selectedGameId: "", details: null, detailsLoading: false, downloadSizes: {} };
}

export interface SelectionLinks {
  runBusy: ActivitySlice["runBusy"];
  keepRemoteVersion(gameId: string, version: unknown): void;
  reloadDiskSize(gameId: string): Promise<void>;
  reloadRegistry(): Promise<void>;
}

export function createSelectionSlice(context: SliceContext<SelectionState>, links: SelectionLinks) {
  const { deps, get, set, isBusy } = context;
  // Only the newest details request may fill the page: an older one finishing late belongs to another selection.
  let detailsRequest = 0;
  let stopDetailsRetrying = () => {};

  async function loadDetailsFor(entry: CatalogueEntry): Promise<void> {
    const request = ++detailsRequest;
    set({ detailsLoading: true });
    const loaded = await loadGameDetails(deps.loader, entry);
    if (request !== detailsRequest) return;
    set({ details: { gameId: entry.id, ...loaded }, detailsLoading: false });
    links.keepRemoteVersion(entry.id, loaded.manifest?.version);
    if (loaded.manifest === null) retryDetailsLater(entry);
    else stopDetailsRetrying();
    void links.reloadDiskSize(entry.id);
    const zip = loaded.manifest?.zip;
    if (typeof zip === "string" && zip !== "") void loadDownloadSizeOf(entry.id, zip);
  }

  // Sizes are for the eye: one that cannot be had is simply not shown.
  async function loadDownloadSizeOf(gameId: string, url: string): Promise<void> {
    const bytes = await loadDownloadSize(deps.loader, url);
    if (bytes === null) return;
    set({ downloadSizes: { ...get().downloadSizes, [gameId]: bytes } });
  }

  // The page comes back by itself when the server does, as the catalogue does.
  function retryDetailsLater(entry: CatalogueEntry): void {
    stopDetailsRetrying();
    stopDetailsRetrying = deps.clock.every(CATALOGUE_RETRY_MS, () => {
      const state = get();
      if (isBusy() || state.detailsLoading || state.selectedGameId !== entry.id || !selectDetailsFailed(state)) return;
      void loadDetailsFor(entry);
    });
  }

  // Runs whenever the selection or the catalogue changes.
  function followSelection(): void {
    stopDetailsRetrying();
    const { catalogueEntries, selectedGameId } = get();
    const entry = catalogueEntries.find((candidate) => candidate.id === selectedGameId);
    if (!selectedGameId || catalogueEntries.length === 0 || !entry) {
      detailsRequest++;
      set({ details: null, detailsLoading: false });
      return;
    }
    void loadDetailsFor(entry);
  }

  return {
    followSelection,
    clearSelection(): void {
      set({ selectedGameId: "" });
    },
    stop: () => stopDetailsRetrying(),
    actions: {
      selectGame(id: string): void {
        if (isBusy() || id === get().selectedGameId) return;
        set({ selectedGameId: id });
        followSelection();
      },

      goHome(): void {
        if (isBusy() || get().selectedGameId === "") return;
        set({ selectedGameId: "" });
        followSelection();
      },

      async refresh(): Promise<void> {
        const game = selectView(get()).selectedGame;
        if (!game || isBusy()) return;
        await links.runBusy("refresh", game, {
          starting: starting("refreshingGame", game.name),
          run: async () => {
            await loadDetailsFor(game);
            await links.reloadRegistry();
          },
          done: () => finished(game.name, "refreshed"),
        });
      },
    },
  };
}
