// A store wired to a real catalogue server on 127.0.0.1 and a scripted native side.
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import type { DocumentLoader } from "../../../src/logic/catalogue";
import type { NativeSide, StoreDeps } from "../../../src/store/deps";
import { createLauncherStore, type LauncherStore } from "../../../src/store/launcherStore";

export class TinyCatalogue {
  readonly documents = new Map<string, string>();
  /** Paths whose answer waits until the returned function is called. */
  readonly held = new Map<string, Promise<void>>();
  down = false;
  private server?: Server;
  url = "";

  async start(): Promise<void> {
    this.server = createServer(async (request, response) => {
      const path = new URL(request.url ?? "/", "http://x").pathname;
      if (this.down) {
        request.socket.destroy();
        return;
      }
      await this.held.get(path);
      const body = this.documents.get(path);
      const text = body ?? "not found";
      // declared as a file server does, for HEAD requests too
      response.writeHead(body === undefined ? 404 : 200, { "Content-Type": "application/json", "Content-Length": Buffer.byteLength(text) });
      response.end(request.method === "HEAD" ? undefined : text);
    });
    await new Promise<void>((done) => this.server!.listen(0, "127.0.0.1", done));
    this.url = `http://127.0.0.1:${(this.server.address() as AddressInfo).port}`;
  }

  json(path: string, document: unknown): void {
    this.documents.set(path, JSON.stringify(document));
  }

  hold(path: string): () => void {
    let release!: () => void;
    this.held.set(path, new Promise<void>((done) => (release = done)));
    return () => {
      this.held.delete(path);
      release();
    };
  }

  async stop(): Promise<void> {
    this.server?.closeAllConnections();
    await new Promise<void>((done) => (this.server ? this.server.close(() => done()) : done()));
  }
}

export type Answer = (args: unknown[]) => unknown;

export interface Harness {
  store: LauncherStore;
  calls: Array<[string, unknown[]]>;
  alerts: string[];
  confirms: string[];
  errors: unknown[][];
  storage: Map<string, string>;
  answers: Partial<Record<keyof NativeSide, Answer>>;
  confirmAnswer: boolean;
  tick(): void;
  /** Delivers a native event to the store's listeners. */
  emit(eventName: string, payload: unknown): void;
  callsOf(name: string): unknown[][];
  /** Catalogue requests sent and not yet answered in full. */
  requestsInFlight(): number;
  /** The alerts shown by the time the store said its start-up was over, once for each time it said so. */
  settledAfterAlerts: string[][];
}

const COMMANDS = ["getInstalledGames", "installGame", "launchGame", "deleteGame", "openGameResources", "openUrl", "cancelInstall", "exitLauncher", "checkForUpdate", "downloadAndInstallUpdate", "restartLauncher", "getRunningGames", "stopGame", "getPlayStats", "verifyGame", "repairGame", "getDiskUsage", "getKeptDownloads", "discardDownload"] as const;

export function storeHarness(catalogue: TinyCatalogue, options: { storage?: Record<string, string>; version?: string } = {}): Harness {
  const calls: Array<[string, unknown[]]> = [];
  const answers: Harness["answers"] = {};
  const storage = new Map(Object.entries(options.storage ?? {}));
  const ticks: Array<() => void> = [];
  const harness = {} as Harness;
  const native = {} as Record<string, unknown>;
  for (const name of COMMANDS) {
    native[name] = async (...args: unknown[]) => {
      calls.push([name, args]);
      const answer = answers[name];
      return answer ? answer(args) : ["getInstalledGames", "getRunningGames", "getPlayStats", "getKeptDownloads"].includes(name) ? {} : null;
    };
  }
  const handlers = new Map<string, Set<(payload: unknown) => void>>();
  native.listen = (eventName: string, handler: (payload: unknown) => void) => {
    if (!handlers.has(eventName)) handlers.set(eventName, new Set());
    handlers.get(eventName)!.add(handler);
    return () => handlers.get(eventName)!.delete(handler);
  };
  native.catalogueBaseUrl = () => catalogue.url;
  native.launcherVersion = () => options.version ?? "2.0.0";
  native.shopUrl = () => "https://shop.example/";
  native.communityUrl = () => "https://community.example/";
  // Each answer is read in full before the store sees it, so that a request
  // counts as in flight until its last byte is in.
  let inFlight = 0;
  const tracked = async (url: string, method: "GET" | "HEAD"): Promise<Response> => {
    inFlight += 1;
    try {
      const response = await fetch(url, { method });
      const body = method === "HEAD" ? null : await response.arrayBuffer();
      return new Response(body, { status: response.status, headers: response.headers });
    } finally {
      inFlight -= 1;
    }
  };
  const loader: DocumentLoader = { fetch: (url) => tracked(url, "GET"), head: (url) => tracked(url, "HEAD"), now: () => Date.now(), console: { error: (...args: unknown[]) => harness.errors.push(args) } };
  const deps: StoreDeps = {
    native: native as unknown as NativeSide,
    loader,
    storage: { getItem: (key) => storage.get(key) ?? null, setItem: (key, value) => void storage.set(key, value) },
    dialogs: {
      alert: (text) => void harness.alerts.push(text),
      confirm: (text) => {
        harness.confirms.push(text);
        return harness.confirmAnswer;
      },
    },
    console: { error: (...args: unknown[]) => harness.errors.push(args) },
    startupSettled: () => void harness.settledAfterAlerts.push([...harness.alerts]),
    clock: {
      now: () => Date.now(),
      every: (_milliseconds, tick) => {
        ticks.push(tick);
        return () => ticks.splice(ticks.indexOf(tick), 1);
      },
    },
  };
  Object.assign(harness, {
    store: createLauncherStore(deps),
    calls,
    alerts: [],
    confirms: [],
    errors: [],
    storage,
    answers,
    confirmAnswer: true,
    tick: () => ticks.slice().forEach((tick) => tick()),
    emit: (eventName: string, payload: unknown) => [...(handlers.get(eventName) ?? [])].forEach((handler) => handler(payload)),
    callsOf: (name: string) => calls.filter(([called]) => called === name).map(([, args]) => args),
    requestsInFlight: () => inFlight,
    settledAfterAlerts: [],
  });
  return harness;
}

/** Resolves once `check` holds; polled, as some conditions depend on calls rather than on the state. */
export async function until(store: LauncherStore, check: (state: ReturnType<LauncherStore["getState"]>) => boolean): Promise<void> {
  const deadline = Date.now() + 5000;
  while (!check(store.getState())) {
    if (Date.now() > deadline) throw new Error("state never reached");
    await new Promise((done) => setTimeout(done, 5));
  }
}

/**
 * Resolves once the store has nothing left to do: every catalogue request it
 * sent is answered and what the answers lead to has run. For checks that
 * something did not happen, which no state change can announce.
 */
export async function settled(h: Harness): Promise<void> {
  const turn = () => new Promise<void>((done) => setImmediate(done));
  const deadline = Date.now() + 5000;
  await turn();
  while (h.requestsInFlight() > 0) {
    if (Date.now() > deadline) throw new Error("a catalogue request was never answered");
    await turn();
  }
  await turn();
}

export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
