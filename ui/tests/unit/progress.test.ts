import { describe, expect, test } from "vitest";
import { addSample, bytesPerSecond, formatBytes, formatDuration, progressView } from "../../src/logic/progress";

describe("install progress", () => {
  const base = { gameId: "g", receivedBytes: 0, totalBytes: null, entriesDone: 0, entriesTotal: 0 };
  const cases = [
    { event: { ...base, phase: "download", receivedBytes: 512 * 1024, totalBytes: 2 * 1024 * 1024 }, fraction: 0.25, bytes: "512 KB / 2.0 MB", entries: "" },
    { event: { ...base, phase: "download", receivedBytes: 3000, totalBytes: null }, fraction: null, bytes: "2.9 KB", entries: "" },
    { event: { ...base, phase: "download", receivedBytes: 10, totalBytes: 0 }, fraction: null, bytes: "10 B", entries: "" },
    { event: { ...base, phase: "unpack", receivedBytes: 100, totalBytes: 100, entriesDone: 3, entriesTotal: 12 }, fraction: 0.25, bytes: "100 B / 100 B", entries: "3 / 12" },
    { event: { ...base, phase: "unpack", entriesDone: 0, entriesTotal: 0 }, fraction: null, bytes: "0 B", entries: "0 / 0" },
    { event: { ...base, phase: "download", receivedBytes: 200, totalBytes: 100 }, fraction: 1, bytes: "200 B / 100 B", entries: "" },
  ] as const;
  test.each(cases)("$event.phase $event.receivedBytes/$event.totalBytes", ({ event, fraction, bytes, entries }) => {
    const view = progressView(event, null);
    expect(view.fraction).toBe(fraction);
    expect(view.bytes).toBe(bytes);
    expect(view.entries).toBe(entries);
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
    expect(formatBytes(1024 * 1024 * 1.5) + "/s").toBe("1.5 MB/s");
  });

  test("the native share, speed and time left win over the page's own figures", () => {
    const restarted = { ...base, phase: "download", receivedBytes: 100, totalBytes: 1000, fraction: 0.55, bytesPerSecond: 2048, secondsLeft: 65 } as const;
    const view = progressView(restarted, 999);
    // a download that started again from zero does not pull the bar back
    expect(view.fraction).toBe(0.55);
    expect(view.speed).toBe("2.0 KB/s");
    expect(view.timeLeft).toBe("1 min 05 s");
    const unknown = progressView({ ...restarted, bytesPerSecond: null, secondsLeft: null }, 999);
    expect([unknown.speed, unknown.timeLeft]).toEqual(["", ""]);
    expect([formatDuration(7), formatDuration(3720)]).toEqual(["7 s", "1 h 02 min"]);
  });
});
