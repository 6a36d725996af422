import { expect, test } from "vitest";
import { runSelfUpdate, type SelfUpdateDeps } from "../../src/logic/selfUpdate";
import type { StatusLine } from "../../src/store/state";

function harness(overrides: Partial<SelfUpdateDeps> & { events?: Array<[string, unknown]> }) {
  const statuses: Array<string | StatusLine> = [];
  const alerts: string[] = [];
  const errors: unknown[][] = [];
  const calls: string[] = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  const deps: SelfUpdateDeps = {
    check: async () => ({ version: "2.1.0" }),
    downloadAndInstall: async () => {
      calls.push("download_and_install");
      for (const [name, payload] of overrides.events ?? []) listeners.get(name)?.(payload);
      return null;
    },
    restart: async () => void calls.push("restart"),
    listen: (name, handler) => {
      listeners.set(name, handler);
      return () => listeners.delete(name);
    },
    setStatus: (text) => statuses.push(text),
    waitingText: () => "waiting for install",
    alert: (text) => alerts.push(text),
    console: { error: (...args: unknown[]) => errors.push(args) },
    ...overrides,
  };
  return { deps, statuses, alerts, errors, calls, listeners };
}

test("an update is downloaded with its progress shown, then the launcher restarts", async () => {
  const h = harness({
    events: [
      ["updater-waiting", { runningInstalls: 1 }],
      ["updater-download", { event: "started", contentLength: 300 }],
      ["updater-download", { event: "progress", chunkLength: 100 }],
      ["updater-download", { event: "progress", chunkLength: 200 }],
      ["updater-download", { event: "finished" }],
    ],
  });
  await runSelfUpdate(h.deps);
  expect(h.statuses).toEqual([
    "Mise à jour trouvée : 2.1.0",
    "waiting for install",
    "Téléchargement de la mise à jour...",
    "Téléchargement : 100/300",
    "Téléchargement : 300/300",
    "Téléchargement terminé",
    "Installation de la mise à jour...",
  ]);
  expect(h.calls).toEqual(["download_and_install", "restart"]);
  expect(h.alerts).toEqual([]);
  expect(h.listeners.size).toBe(0);
});

test("a launcher installed by a package only tells the player about the update", async () => {
  const h = harness({ check: async () => ({ version: "2.1.0", packageManager: true }) });
  await runSelfUpdate(h.deps);
  expect(h.statuses).toEqual(["Mise à jour disponible avec le gestionnaire de paquets : 2.1.0"]);
  expect(h.calls).toEqual([]);
  expect(h.alerts).toEqual([]);
});

test("an unknown size counts as 0", async () => {
  const h = harness({
    events: [
      ["updater-download", { event: "started", contentLength: null }],
      ["updater-download", { event: "progress", chunkLength: 7 }],
    ],
  });
  await runSelfUpdate(h.deps);
  expect(h.statuses).toContain("Téléchargement : 7/0");
});

test("no update: nothing shown, nothing downloaded", async () => {
  const h = harness({ check: async () => null });
  await runSelfUpdate(h.deps);
  expect(h.statuses).toEqual([]);
  expect(h.calls).toEqual([]);
});

test.each([
  ["check", { check: async () => Promise.reject("Could not fetch a valid release JSON from the remote") }],
  ["download", { downloadAndInstall: async () => Promise.reject("The signature verification failed") }],
])("a failing %s alerts with the error and never restarts", async (_step, override) => {
  const h = harness(override as Partial<SelfUpdateDeps>);
  await runSelfUpdate(h.deps);
  expect(h.alerts).toHaveLength(1);
  expect(h.alerts[0]).toMatch(/^Erreur update: (Could not fetch a valid release JSON from the remote|The signature verification failed)$/);
  expect(h.errors[0][0]).toBe("UPDATE LAUNCHER ERROR =");
  expect(h.calls).not.toContain("restart");
});
