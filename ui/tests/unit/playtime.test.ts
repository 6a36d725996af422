import { describe, expect, it } from "vitest";
import { formatLastPlayed, formatPlaytime } from "../../src/logic/playtime";

describe("formatPlaytime", () => {
  it.each([
    [0, "0 min"],
    [59, "0 min"],
    [5 * 60 + 59, "5 min"],
    [3600, "1 h 0 min"],
    [12 * 3600 + 5 * 60 + 30, "12 h 5 min"],
    [250 * 3600, "250 h 0 min"],
    [-10, "0 min"],
    [Number.NaN, "0 min"],
  ])("%s seconds read %s", (seconds, text) => {
    // Intl keeps a number and its unit together with a no-break space
    expect(formatPlaytime(seconds).replace(/[\u00a0\u202f]/g, " ")).toBe(text);
  });

  it("speaks the interface language", () => {
    expect(formatPlaytime(12 * 3600 + 5 * 60, "de").replace(/[\u00a0\u202f]/g, " ")).toBe("12 Std. 5 Min.");
  });
});

describe("formatLastPlayed", () => {
  it("follows the player's language and leaves a text that is not a time empty", () => {
    const time = "2026-12-16T12:05:09Z";
    expect(formatLastPlayed(time, "de")).not.toBe(formatLastPlayed(time, "en"));
    expect(formatLastPlayed(time, "en")).toContain("2026");
    expect(formatLastPlayed("", "fr")).toBe("");
    expect(formatLastPlayed("yesterday", "fr")).toBe("");
  });
});
