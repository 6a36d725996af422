// The page's only way to the native side. One typed function per command.
import type { Manifest } from "./logic/catalogue";

export interface NativeBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(eventName: string, handler: (payload: unknown) => void): () => void;
  config: { catalogueBaseUrl: string; version: string; shopUrl?: string; communityUrl?: string };
}

declare global {
  interface Window {
    __CORVELLE__?: NativeBridge;
  }
}

export const NO_BRIDGE_ERROR = "Corvelle launcher bridge unavailable: this page only works inside the launcher";
const DEFAULT_CATALOGUE_BASE_URL = "http://127.0.0.1:8741";
const DEFAULT_SHOP_URL = "https://corvelle.games/shop";
const DEFAULT_COMMUNITY_URL = "https://discord.gg/corvelle";

function bridge(): NativeBridge | undefined {
  return typeof window === "undefined" ? undefined : window.__CORVELLE__;
}

/** Rejections always carry a text, as the native side answers errors with one string. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}

async function invoke<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  const native = bridge();
  if (!native) throw NO_BRIDGE_ERROR;
  try {
    return (await native.invoke(name, args)) as T;
  } catch (error) {
    throw errorText(error);
  }
}

export function listen<T>(eventName: string, handler: (payload: T) => void): () => void {
  const native = bridge();
  if (!native) return () => {};
  return native.listen(eventName, (payload) => handler(payload as T));
}

export function catalogueBaseUrl(): string {
  return bridge()?.config?.catalogueBaseUrl || DEFAULT_CATALOGUE_BASE_URL;
}

/** The launcher's version, as the native side was built with it; empty outside the launcher. */
export function launcherVersion(): string {
  return bridge()?.config?.version ?? "";
}

export function shopUrl(): string {
  return bridge()?.config?.shopUrl || DEFAULT_SHOP_URL;
}

export function communityUrl(): string {
  return bridge()?.config?.communityUrl || DEFAULT_COMMUNITY_URL;
}

export const getInstalledGames = () => invoke<unknown>("get_installed_games");
export const installGame = (manifest: Manifest) => invoke<null>("install_game", { manifest });
export const launchGame = (gameId: string) => invoke<null>("launch_game", { gameId });
export const deleteGame = (gameId: string) => invoke<null>("delete_game", { gameId });
export const openGameResources = (gameId: string) => invoke<null>("open_game_resources", { gameId });
export const openUrl = (url: string) => invoke<null>("opener:open_url", { url });
export const cancelInstall = (gameId: string) => invoke<null>("cancel_install", { gameId });
export const exitLauncher = () => invoke<null>("process:exit");

export interface KeptDownload {
  /** Bytes already on disk. */
  bytes: number;
  /** The archive's length; null when the server did not say. */
  total: number | null;
}
export const getKeptDownloads = () => invoke<Record<string, KeptDownload>>("get_kept_downloads");
export const discardDownload = (gameId: string) => invoke<null>("discard_download", { gameId });
/** What discard_download answers while that game's install runs. */
export const INSTALL_IN_PROGRESS = "Install in progress: pause or cancel it first";

export interface RunningGame {
  /** RFC 3339, when its first copy started. */
  since: string;
}
export interface PlayStat {
  seconds: number;
  /** RFC 3339, when it last ended. */
  lastPlayed: string;
}
export const getRunningGames = () => invoke<Record<string, RunningGame>>("get_running_games");
export const stopGame = (gameId: string) => invoke<null>("stop_game", { gameId });
export const getPlayStats = () => invoke<Record<string, PlayStat>>("get_play_stats");

export interface VerifyReport {
  checked: number;
  /** Relative paths with '/', sorted. */
  damaged: string[];
  missing: string[];
}
export interface VerifyProgress {
  gameId: string;
  filesDone: number;
  filesTotal: number;
  bytesDone: number;
  bytesTotal: number;
}
export const verifyGame = (gameId: string) => invoke<VerifyReport>("verify_game", { gameId });
export const repairGame = (manifest: Manifest) => invoke<null>("repair_game", { manifest });
export const getDiskUsage = (gameId: string) => invoke<{ bytes: number }>("get_disk_usage", { gameId });

/** What install_game answers when cancel_install paused it. */
export const INSTALL_PAUSED = "Install paused";

export interface FoundUpdate {
  version: string;
  currentVersion?: string;
  date?: string | null;
  body?: string | null;
  // Set for a launcher installed by a system package: its package manager
  // installs the release, the page only tells the player.
  packageManager?: boolean;
}
export const checkForUpdate = () => invoke<FoundUpdate | null>("updater:check");
export const downloadAndInstallUpdate = () => invoke<null>("updater:download_and_install");
export const restartLauncher = () => invoke<null>("process:restart");

export interface InstallProgress {
  gameId: string;
  phase: "download" | "verify" | "unpack";
  receivedBytes: number;
  totalBytes: number | null;
  entriesDone: number;
  entriesTotal: number;
  // Averaged by the native side; null while unknown.
  bytesPerSecond?: number | null;
  secondsLeft?: number | null;
  resumedFrom?: number;
  // The whole install's share done, 0 to 1, never less than before.
  fraction?: number;
  // While a dropped download waits before its next attempt: the attempt to
  // come (2 for the first retry) and how many there are in all.
  retryAttempt?: number;
  retryAttempts?: number;
}

export type UpdaterDownloadEvent =
  | { event: "started"; contentLength: number | null }
  | { event: "progress"; chunkLength: number }
  | { event: "finished" };

export interface UpdaterWaiting {
  runningInstalls: number;
}
