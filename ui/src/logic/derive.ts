// What the screen shows follows from its state through these rules alone.
import type { CatalogueEntry, Manifest } from "./catalogue";

export interface InstalledGame {
  version?: string;
  exe_relative_path?: string;
  install_dir?: string;
}

export type InstalledGames = Record<string, InstalledGame>;

export type BusyAction = "" | "install" | "launch" | "refresh" | "delete" | "verify" | "repair" | "discard";

export interface GameView {
  selectedGame: CatalogueEntry | null;
  installedEntry: InstalledGame | null;
  isInstalled: boolean;
  localGameVersion: string;
  remoteGameVersion: string;
  hasUpdate: boolean;
  canInstall: boolean;
  canPlay: boolean;
  isBusy: boolean;
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

export function deriveGameView(input: {
  catalogueEntries: CatalogueEntry[];
  selectedGameId: string;
  selectedManifest: Manifest | null;
  installedGames: InstalledGames;
  busyAction: BusyAction;
}): GameView {
  const selectedGame = input.catalogueEntries.find((entry) => entry.id === input.selectedGameId) ?? null;
  const installedEntry =
    selectedGame && Object.prototype.hasOwnProperty.call(input.installedGames, selectedGame.id)
      ? input.installedGames[selectedGame.id]
      : null;
  const isInstalled = installedEntry !== null && installedEntry !== undefined;
  const localGameVersion = text(installedEntry?.version);
  const remoteGameVersion = text(input.selectedManifest?.version);
  // exact text comparison on purpose: an older remote version is an update too
  const hasUpdate = isInstalled && remoteGameVersion !== "" && localGameVersion !== remoteGameVersion;
  const canInstall = text(input.selectedManifest?.zip) !== "" && (!isInstalled || hasUpdate);
  return {
    selectedGame,
    installedEntry: installedEntry ?? null,
    isInstalled,
    localGameVersion,
    remoteGameVersion,
    hasUpdate,
    canInstall,
    canPlay: isInstalled && !hasUpdate,
    isBusy: input.busyAction !== "",
  };
}

export function filterGames(entries: CatalogueEntry[], searchText: string): CatalogueEntry[] {
  const query = searchText.trim().toLowerCase();
  if (query === "") return entries;
  return entries.filter(
    (entry) => entry.name.toLowerCase().includes(query) || (entry.shortDescription ?? "").toLowerCase().includes(query),
  );
}

/** A registry answer of null, or anything that is not a map, counts as no installed game. */
export function readInstalledGames(answer: unknown): InstalledGames {
  if (typeof answer !== "object" || answer === null || Array.isArray(answer)) return {};
  return answer as InstalledGames;
}

export function thumbnailInitials(name: string): string {
  return Array.from(name).slice(0, 2).join("").toUpperCase();
}

export type GameBadge = "running" | "paused" | "update" | "installed";

/** The one mark a library entry carries, the most pressing first. */
export function gameBadge(input: { running: boolean; kept: boolean; installed: InstalledGame | undefined; remoteVersion: string | undefined }): GameBadge | null {
  if (input.running) return "running";
  if (input.kept) return "paused";
  if (!input.installed) return null;
  const remote = input.remoteVersion ?? "";
  // the game page's own rule for an update: any other version text
  return remote !== "" && text(input.installed.version) !== remote ? "update" : "installed";
}
