import { expect, test } from "vitest";
import { browserSuite, deferred } from "./harness";
import { standardCatalogue } from "./fixtures";

const suite = browserSuite((server) => {
  standardCatalogue(server);
  // ember's archive is there, nova's is not (404)
  server.routes.set("/games/ember/ember.zip", () => ({ body: "PK", type: "application/zip" }));
});
const NOVA = { version: "1.10.0", exe_relative_path: "NovaDrift/nova.sh", install_dir: "/games/nova" };

test.each([
  { game: "Ember Vale", error: "error sending request for url (http://127.0.0.1:9/ember.zip)", title: "No connection", next: "Check your connection; the download resumes where it stopped." },
  { game: "Ember Vale", error: "Not enough disk space: 3145728 bytes needed, 1048576 bytes available", title: "Not enough disk space", next: "Free at least 2.0 MB on the games disk, then try again." },
  { game: "Ember Vale", error: "invalid Zip archive: Could not find central directory end", title: "The game’s archive was refused", next: "The file received is not a valid game archive." },
  // the same text, but the server answers for the archive with 404: its error page was taken for the archive
  { game: "Nova Drift", error: "invalid Zip archive: Could not find central directory end", title: "The games server answered with an error", next: "Try again in a few minutes" },
])("an install failing with “$error” says what happened and what to do", async ({ game, error, title, next }) => {
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => {
    if (name === "install_game") throw error;
    return name === "get_installed_games" ? {} : null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: game }).click();
  await p.locator(".hero [data-action=install]").click();
  const help = p.locator(".error-help");
  await help.locator(".error-help-title", { hasText: title }).waitFor();
  expect(await help.locator(".error-help-next").textContent()).toContain(next);
  expect(await help.locator(".error-help-detail").textContent()).toBe(error);
  // the failure alert is still there, first
  expect(launcher.dialogs).toEqual([{ type: "alert", message: `Installation failed : ${error}` }]);
  await help.locator("[data-action=retry-install]").click();
  await expect.poll(() => launcher.callsOf("install_game").length).toBe(2);
});

test("a missing executable offers Verify files, which checks the game", async () => {
  const launcher = await suite.open({ storage: { launcher_language: "de" }, handler: (name) => {
    if (name === "get_installed_games") return { nova: NOVA };
    if (name === "launch_game") throw "Executable not found: /games/nova/NovaDrift/nova.sh";
    if (name === "verify_game") return { checked: 3, damaged: [], missing: ["NovaDrift/nova.sh"] };
    return null;
  } });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Nova Drift" }).click();
  await p.locator(".hero [data-action=play]").click();
  await p.locator(".error-help-title", { hasText: "Spieldateien fehlen oder sind beschädigt" }).waitFor();
  await p.locator(".error-help [data-action=verify-from-error]", { hasText: "Dateien prüfen" }).click();
  await p.locator("[data-field=verify-result]", { hasText: "NovaDrift/nova.sh" }).waitFor();
  expect(launcher.callsOf("verify_game").map((call) => call.args)).toEqual([{ gameId: "nova" }]);
  // a new action clears the old advice
  expect(await p.locator(".error-help").count()).toBe(0);
});

test("while a dropped download waits, the line says which attempt comes, then goes back to the figures", async () => {
  const install = deferred();
  const launcher = await suite.open({ storage: { launcher_language: "en" }, handler: (name) => (name === "install_game" ? install.promise : name === "get_installed_games" ? {} : null) });
  const p = launcher.page;
  await p.locator(".game-list-item", { hasText: "Ember Vale" }).click();
  await p.locator(".hero [data-action=install]").click();
  const progress = { gameId: "ember", phase: "download", receivedBytes: 1048576, totalBytes: 4194304, entriesDone: 0, entriesTotal: 0, bytesPerSecond: 1048576, secondsLeft: 3 };
  await launcher.emit("install-progress", { ...progress, bytesPerSecond: null, secondsLeft: null, retryAttempt: 2, retryAttempts: 6 });
  await p.locator(".install-progress-phase", { hasText: "Reconnecting… (attempt 2 of 6)" }).waitFor();
  expect(await p.locator(".install-progress-details").textContent()).toBe("1.0 MB / 4.0 MB · 25%");
  await launcher.emit("install-progress", { ...progress, receivedBytes: 2097152 });
  await p.locator(".install-progress-phase", { hasText: "Downloading" }).waitFor();
  expect(await p.locator(".install-progress-details").textContent()).toBe("2.0 MB / 4.0 MB · 50% · 1.0 MB/s · 3 sec left");
  install.resolve(null);
});
