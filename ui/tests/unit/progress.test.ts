import { describe, expect, test } from "vitest";
import type { InstallProgress } from "../../src/bridge";
import { addSample, bytesPerSecond, progressDetails, progressView } from "../../src/logic/progress";
import { formatBytes, formatDuration, formatPercent, formatSpeed, displayPath } from "../../src/logic/units";

const WORDS = { files: "files", left: "left" };
const base = { gameId: "g", receivedBytes: 0, totalBytes: null, entriesDone: 0, entriesTotal: 0 };
const event = (fields: Partial<InstallProgress>): InstallProgress => ({ ...base, phase: "download", ...fields }) as InstallProgress;

describe("install progress", () => {
  const MB = 1024 * 1024;
  const cases = [
    // the whole install is 17 % done, yet the line counts the download alone
    { event: event({ receivedBytes: 736 * 1024, totalBytes: 3 * MB, fraction: 0.17 }), share: 736 / 3072, details: "736 kB / 3.0 MB · 24%" },
    { event: event({ receivedBytes: 3000, totalBytes: null }), share: null, details: "3 kB" },
    { event: event({ receivedBytes: 10, totalBytes: 0 }), share: null, details: "10 byte" },
    { event: event({ receivedBytes: 200, totalBytes: 100 }), share: 1, details: "200 byte / 100 byte · 100%" },
    { event: event({ phase: "unpack", receivedBytes: 100, totalBytes: 100, entriesDone: 3, entriesTotal: 12, fraction: 0.9 }), share: 0.25, details: "25% · 3 / 12 files" },
    { event: event({ phase: "unpack", entriesDone: 0, entriesTotal: 0 }), share: null, details: "" },
    { event: event({ phase: "verify", receivedBytes: 100, totalBytes: 100, fraction: 0.72 }), share: null, details: "" },
    { event: event({ receivedBytes: MB, totalBytes: 4 * MB, bytesPerSecond: 2048, secondsLeft: 65 }), share: 0.25, details: "1.0 MB / 4.0 MB · 25% · 2 kB/s · 1 min 5 sec left" },
    // waiting to reconnect: nothing moves, so neither speed nor time left is shown
    { event: event({ receivedBytes: MB, totalBytes: 4 * MB, bytesPerSecond: 2048, secondsLeft: 65, retryAttempt: 2, retryAttempts: 6 }), share: 0.25, details: "1.0 MB / 4.0 MB · 25%" },
  ];
  test.each(cases)("$details", ({ event, share, details }) => {
    const view = progressView(event, null, null);
    expect(view.share).toBe(share);
    expect(progressDetails(view, "en", WORDS)).toBe(details);
  });

  test("the bar never moves back within a phase, and starts anew with the next one", () => {
    const half = progressView(event({ receivedBytes: 50, totalBytes: 100 }), null, null);
    const restarted = progressView(event({ receivedBytes: 10, totalBytes: 100 }), null, half);
    expect([restarted.share, restarted.bar]).toEqual([0.1, 0.5]);
    const unpacking = progressView(event({ phase: "unpack", entriesDone: 1, entriesTotal: 10 }), null, restarted);
    expect(unpacking.bar).toBe(0.1);
  });

  test("a reconnect is read only from a download event with both counts", () => {
    expect(progressView(event({ retryAttempt: 2, retryAttempts: 6 }), null, null).reconnect).toEqual({ attempt: 2, attempts: 6 });
    expect(progressView(event({ retryAttempt: 2 }), null, null).reconnect).toBeNull();
    expect(progressView(event({ phase: "unpack", retryAttempt: 2, retryAttempts: 6 }), null, null).reconnect).toBeNull();
  });

  test("speed comes from the samples of the last seconds", () => {
    let samples = addSample([], { at: 0, bytes: 0 });
    expect(bytesPerSecond(samples)).toBeNull();
    samples = addSample(samples, { at: 1000, bytes: 1024 * 1024 });
    samples = addSample(samples, { at: 2000, bytes: 2 * 1024 * 1024 });
    expect(bytesPerSecond(samples)).toBe(1024 * 1024);
    // an old sample falls out of the window
    samples = addSample(samples, { at: 10000, bytes: 3 * 1024 * 1024 });
    expect(samples).toHaveLength(1);
    // the page's own measure stands in when the native side sends none
    expect(progressView(event({ receivedBytes: 1 }), 1024 * 1024 * 1.5, null).bytesPerSecond).toBe(1024 * 1024 * 1.5);
    expect(progressView(event({ receivedBytes: 1, bytesPerSecond: null }), 999, null).bytesPerSecond).toBeNull();
  });
});

describe("units in the interface language", () => {
  const NBSP = /[\u00a0\u202f]/g;
  const cases = [
    { what: "6 MB in French", text: formatBytes(6 * 1024 * 1024, "fr"), expected: "6,0 Mo" },
    { what: "6 MB in German", text: formatBytes(6 * 1024 * 1024, "de"), expected: "6,0 MB" },
    { what: "736 KB in French", text: formatBytes(736 * 1024, "fr"), expected: "736 ko" },
    { what: "999 KB stays KB", text: formatBytes(999 * 1024, "en"), expected: "999 kB" },
    { what: "1000 KB is MB", text: formatBytes(1000 * 1024, "en"), expected: "1.0 MB" },
    { what: "bytes", text: formatBytes(512, "en"), expected: "512 byte" },
    { what: "gigabytes", text: formatBytes(1.5 * 1024 ** 3, "it"), expected: "1,5 GB" },
    { what: "a speed", text: formatSpeed(1.5 * 1024 * 1024, "fr"), expected: "1,5 Mo/s" },
    { what: "a percent", text: formatPercent(0.17, "fr"), expected: "17 %" },
    { what: "seconds", text: formatDuration(7, "fr"), expected: "7 s" },
    { what: "minutes and seconds", text: formatDuration(125, "de"), expected: "2 Min. 5 Sek." },
    { what: "hours and minutes", text: formatDuration(3720, "en"), expected: "1 hr 2 min" },
  ];
  test.each(cases)("$what", ({ text, expected }) => {
    expect(text.replace(NBSP, " ")).toBe(expected);
  });

  test.each([
    ["bin\\win64/game.exe", "/", "bin/win64/game.exe"],
    ["bin/win64\\\\game.exe", "\\", "bin\\win64\\game.exe"],
  ] as const)("the path %s shows with one separator", (path, separator, expected) => {
    expect(displayPath(path, separator)).toBe(expected);
  });
});
