// Drives the built page in Debian's Chromium, with the catalogue served by a
// real HTTP server on 127.0.0.1 and a stub in place of the native bridge.
import { createReadStream, existsSync, mkdirSync, statSync } from "node:fs";
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize, resolve } from "node:path";
import { chromium, type Browser, type Dialog, type Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach } from "vitest";

export const UI_ROOT = resolve(__dirname, "../..");
const DIST = process.env.CORVELLE_UI_DIST ?? join(UI_ROOT, ".browser-dist");
export const RESULTS = join(UI_ROOT, "test-results");

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export function launchChromium(): Promise<Browser> {
  return chromium.launch({ executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium", args: CHROMIUM_ARGS });
}

async function listen(server: Server): Promise<string> {
  await new Promise<void>((done) => server.listen(0, "127.0.0.1", done));
  return `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
}

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".css": "text/css",
  ".png": "image/png",
  ".svg": "image/svg+xml",
};

/** Serves the built page, as the launcher serves its embedded copy. */
export async function servePage(dist = DIST): Promise<{ url: string; close(): Promise<void> }> {
  if (!existsSync(join(dist, "index.html"))) throw new Error(`no built page in ${dist}: run the build first`);
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname)).replace(/^(\.\.[/\\])+/, "");
    let file = join(dist, path);
    if (!file.startsWith(dist) || !existsSync(file) || statSync(file).isDirectory()) file = join(dist, "index.html");
    response.writeHead(200, { "Content-Type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(response);
  });
  const url = await listen(server);
  return { url, close: () => new Promise((done) => server.close(() => done())) };
}

export type Route = (request: IncomingMessage) => Promise<{ status?: number; body: string; type?: string }> | { status?: number; body: string; type?: string };

/** A catalogue server whose documents a test may change or hold back while it runs. */
export class CatalogueServer {
  readonly routes = new Map<string, Route>();
  readonly requests: string[] = [];
  private server?: Server;
  url = "";

  async start(): Promise<void> {
    this.server = createServer((request, response) => void this.answer(request, response));
    this.url = await listen(this.server);
  }

  json(path: string, document: unknown, status = 200): void {
    this.routes.set(path, () => ({ status, body: JSON.stringify(document) }));
  }

  /** Requests for `path` are cut off unanswered, as by a server that is down. */
  down(path: string): void {
    this.routes.set(path, (request) => {
      request.socket.destroy();
      return new Promise(() => {});
    });
  }

  /** The answer waits until the returned function is called. */
  held(path: string, document: unknown): () => void {
    let release!: () => void;
    const released = new Promise<void>((done) => (release = done));
    this.routes.set(path, async () => {
      await released;
      return { body: JSON.stringify(document) };
    });
    return release;
  }

  private async answer(request: IncomingMessage, response: ServerResponse): Promise<void> {
    const url = new URL(request.url ?? "/", this.url);
    this.requests.push(url.pathname + url.search);
    const route = this.routes.get(url.pathname);
    const headers = { "Access-Control-Allow-Origin": "*", "Cache-Control": "no-store" };
    if (!route) {
      response.writeHead(404, { ...headers, "Content-Type": "text/plain" });
      response.end("not found");
      return;
    }
    const answer = await route(request);
    // declared as a file server does, for HEAD requests too
    response.writeHead(answer.status ?? 200, { ...headers, "Content-Type": answer.type ?? "application/json", "Content-Length": Buffer.byteLength(answer.body) });
    response.end(request.method === "HEAD" ? undefined : answer.body);
  }

  async stop(): Promise<void> {
    this.server?.closeAllConnections();
    await new Promise<void>((done) => (this.server ? this.server.close(() => done()) : done()));
  }
}

export type CommandHandler = (name: string, args: Record<string, unknown>) => Promise<unknown> | unknown;

export interface Call {
  name: string;
  args: Record<string, unknown>;
}

/** A page with the stub bridge installed; every command goes to `handler`, which throws a string to fail it. */
export class LauncherPage {
  readonly calls: Call[] = [];
  readonly dialogs: Array<{ type: string; message: string }> = [];
  readonly consoleErrors: string[] = [];
  confirmAnswer = true;
  handler: CommandHandler = defaultHandler;

  private constructor(readonly page: Page) {}

  static async open(browser: Browser, pageUrl: string, catalogueUrl: string, options: { width?: number; height?: number; storage?: Record<string, string>; handler?: CommandHandler; fakeClock?: boolean } = {}): Promise<LauncherPage> {
    const context = await browser.newContext({ viewport: { width: options.width ?? 1400, height: options.height ?? 900 } });
    // a fake clock lets a test move the page's timers on by minutes at once
    if (options.fakeClock) await context.clock.install();
    const page = await context.newPage();
    const launcher = new LauncherPage(page);
    if (options.handler) launcher.handler = options.handler;
    await page.exposeFunction("__corvelleTestInvoke", async (name: string, args: Record<string, unknown>) => {
      launcher.calls.push({ name, args });
      try {
        return { ok: (await launcher.handler(name, args)) ?? null };
      } catch (error) {
        return { error: typeof error === "string" ? error : String(error) };
      }
    });
    await page.addInitScript(
      ({ catalogueBaseUrl, storage }) => {
        if (storage && !sessionStorage.getItem("__seeded")) {
          sessionStorage.setItem("__seeded", "1");
          for (const [key, value] of Object.entries(storage)) localStorage.setItem(key, value);
        }
        const listeners: Record<string, Array<(payload: unknown) => void>> = {};
        const w = window as unknown as Record<string, unknown>;
        w.__CORVELLE__ = {
          config: { catalogueBaseUrl, version: "2.0.0", shopUrl: "https://shop.example/", communityUrl: "https://community.example/" },
          invoke: async (name: string, args: Record<string, unknown>) => {
            const answer = await (w.__corvelleTestInvoke as (n: string, a: unknown) => Promise<{ ok?: unknown; error?: string }>)(name, args ?? {});
            if ("error" in answer) throw answer.error;
            return answer.ok;
          },
          listen: (name: string, handler: (payload: unknown) => void) => {
            (listeners[name] ??= []).push(handler);
            return () => {
              listeners[name] = listeners[name].filter((h) => h !== handler);
            };
          },
        };
        w.__corvelleTestEmit = (name: string, payload: unknown) => (listeners[name] ?? []).forEach((h) => h(payload));
      },
      { catalogueBaseUrl: catalogueUrl, storage: options.storage ?? null },
    );
    page.on("dialog", (dialog: Dialog) => {
      launcher.dialogs.push({ type: dialog.type(), message: dialog.message() });
      void (dialog.type() === "confirm" && !launcher.confirmAnswer ? dialog.dismiss() : dialog.accept());
    });
    page.on("console", (message) => {
      if (message.type() === "error") launcher.consoleErrors.push(message.text());
    });
    await page.goto(pageUrl);
    return launcher;
  }

  emit(name: string, payload: unknown): Promise<void> {
    return this.page.evaluate(([n, p]) => (window as unknown as { __corvelleTestEmit(n: string, p: unknown): void }).__corvelleTestEmit(n, p), [name, payload] as const);
  }

  /** Waits until the page has received the whole answer for `path`, then lets it run what that answer started. */
  async settledAfter(path: string): Promise<void> {
    await this.page.waitForFunction(
      (wanted) => performance.getEntriesByType("resource").some((entry) => new URL(entry.name).pathname === wanted && (entry as PerformanceResourceTiming).responseEnd > 0),
      path,
    );
    await this.page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 0)))));
  }

  callsOf(name: string): Call[] {
    return this.calls.filter((call) => call.name === name);
  }

  async screenshot(name: string): Promise<string> {
    mkdirSync(RESULTS, { recursive: true });
    const path = join(RESULTS, `${name}.png`);
    await this.page.screenshot({ path });
    return path;
  }

  close(): Promise<void> {
    return this.page.context().close();
  }
}

export const defaultHandler: CommandHandler = (name) => {
  if (name === "get_installed_games") return {};
  if (name === "updater:check") return null;
  return null;
};

/** A promise with its resolve and reject exposed, for commands that answer when the test says so. */
export function deferred<T = unknown>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export function nextEvent(check: () => boolean): Promise<void> {
  // polls a node-side condition driven by the page's own requests
  return new Promise((done) => {
    const tick = () => (check() ? done() : setTimeout(tick, 10));
    tick();
  });
}


/**
 * One browser and page server per file, a fresh catalogue server and page per
 * test; `build` makes another page than the shipped one and answers its folder.
 */
export function browserSuite(fill: (server: CatalogueServer) => void, options: { build?: () => Promise<string> } = {}) {
  const suite = {
    browser: undefined as unknown as Browser,
    pageUrl: "",
    catalogue: undefined as unknown as CatalogueServer,
    opened: [] as LauncherPage[],
    async open(options?: Parameters<typeof LauncherPage.open>[3]) {
      const launcher = await LauncherPage.open(suite.browser, suite.pageUrl, suite.catalogue.url, options);
      suite.opened.push(launcher);
      return launcher;
    },
  };
  let pageServer: { url: string; close(): Promise<void> } | undefined;
  beforeAll(async () => {
    suite.browser = await launchChromium();
    pageServer = await servePage(options.build ? await options.build() : undefined);
    suite.pageUrl = pageServer.url;
  });
  afterAll(async () => {
    await suite.browser?.close();
    await pageServer?.close();
  });
  beforeEach(async () => {
    suite.catalogue = new CatalogueServer();
    await suite.catalogue.start();
    fill(suite.catalogue);
  });
  afterEach(async () => {
    for (const launcher of suite.opened.splice(0)) await launcher.close();
    await suite.catalogue.stop();
  });
  return suite;
}
