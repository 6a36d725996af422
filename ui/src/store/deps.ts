// Everything the store reaches outside itself: the native side, the catalogue
// server, the web view's storage and dialogs. The page passes the real ones;
// the store's own tests pass their own.
import * as bridge from "../bridge";
import { browserLoader, type DocumentLoader, type Manifest } from "../logic/catalogue";

export interface NativeSide {
  getInstalledGames(): Promise<unknown>;
  installGame(manifest: Manifest): Promise<unknown>;
  launchGame(gameId: string): Promise<unknown>;
  deleteGame(gameId: string): Promise<unknown>;
  openGameResources(gameId: string): Promise<unknown>;
  openUrl(url: string): Promise<unknown>;
  cancelInstall(gameId: string): Promise<unknown>;
  exitLauncher(): Promise<unknown>;
  getRunningGames(): Promise<unknown>;
  stopGame(gameId: string): Promise<unknown>;
  getPlayStats(): Promise<unknown>;
  verifyGame(gameId: string): Promise<unknown>;
  repairGame(manifest: Manifest): Promise<unknown>;
  getDiskUsage(gameId: string): Promise<unknown>;
  getKeptDownloads(): Promise<unknown>;
  discardDownload(gameId: string): Promise<unknown>;
  checkForUpdate(): Promise<bridge.FoundUpdate | null>;
  downloadAndInstallUpdate(): Promise<unknown>;
  restartLauncher(): Promise<unknown>;
  listen(eventName: string, handler: (payload: unknown) => void): () => void;
  catalogueBaseUrl(): string;
  launcherVersion(): string;
  shopUrl(): string;
  communityUrl(): string;
}

export interface Dialogs {
  alert(text: string): void;
  confirm(text: string): boolean;
}

export interface Clock {
  /** Milliseconds, for the install speed. */
  now(): number;
  every(milliseconds: number, tick: () => void): () => void;
}

export type KeyValueStorage = Pick<Storage, "getItem" | "setItem">;

export interface StoreDeps {
  native: NativeSide;
  loader: DocumentLoader;
  storage: KeyValueStorage | undefined;
  dialogs: Dialogs;
  console: Pick<Console, "error">;
  clock: Clock;
  /**
   * Told once the start-up is over: the games, the catalogue, the kept
   * downloads, the running games and the play time have their answers, and
   * the update check found nothing or reported its failure (the alert it
   * opened is closed). Nothing the start began opens a dialog after it.
   */
  startupSettled(): void;
}

function safeStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function browserDeps(): StoreDeps {
  return {
    native: bridge,
    loader: browserLoader(),
    storage: safeStorage(),
    dialogs: { alert: (text) => window.alert(text), confirm: (text) => window.confirm(text) },
    console,
    // The end-to-end tests wait for this mark (tests/e2e/webdriver.py).
    startupSettled: () => document.documentElement.setAttribute("data-startup", "settled"),
    clock: {
      now: () => performance.now(),
      every: (milliseconds, tick) => {
        const timer = window.setInterval(tick, milliseconds);
        return () => window.clearInterval(timer);
      },
    },
  };
}
