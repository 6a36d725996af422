// The last catalogue the server gave, kept in the web view's storage so that
// installed games keep their names and pictures while the server is away.
import { readCatalogueEntry, type CatalogueEntry } from "./catalogue";

export const CATALOGUE_CACHE_KEY = "launcher_catalogue";

/** What a game shows when only the registry knows it. */
export interface KnownGame {
  id: string;
  name: string;
  icon?: string;
}

export function storeCatalogue(storage: Pick<Storage, "setItem"> | undefined, entries: CatalogueEntry[]): void {
  const kept: KnownGame[] = entries.map(({ id, name, icon }) => (icon ? { id, name, icon } : { id, name }));
  try {
    storage?.setItem(CATALOGUE_CACHE_KEY, JSON.stringify(kept));
  } catch {
    // a full or refused storage only costs the names when offline
  }
}

/** The kept entries; anything unreadable counts as none kept. */
export function readStoredCatalogue(storage: Pick<Storage, "getItem"> | undefined): KnownGame[] {
  try {
    const parsed: unknown = JSON.parse(storage?.getItem(CATALOGUE_CACHE_KEY) ?? "[]");
    if (!Array.isArray(parsed)) return [];
    return parsed.map(readCatalogueEntry).filter((entry): entry is CatalogueEntry => entry !== null).map(({ id, name, icon }) => (icon ? { id, name, icon } : { id, name }));
  } catch {
    return [];
  }
}

/**
 * Every game of the registry, named and pictured from the kept catalogue when it
 * knows the game, else by its identifier; in the order of their names.
 */
export function installedGamesToShow(installedIds: string[], known: KnownGame[]): KnownGame[] {
  const byId = new Map(known.map((game) => [game.id, game]));
  return installedIds
    .map((id) => byId.get(id) ?? { id, name: id })
    .sort((a, b) => a.name.localeCompare(b.name) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}
