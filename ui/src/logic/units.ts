// Sizes, speeds, durations and shares as the player reads them in the
// interface language: "6,0 Mo" in French, "6,0 MB" in German.

function unit(language: string, name: string, value: number, digits: number): string {
  return new Intl.NumberFormat(language, {
    style: "unit",
    unit: name,
    unitDisplay: "short",
    minimumFractionDigits: digits,
    maximumFractionDigits: digits,
  }).format(value);
}

const STEPS = ["kilobyte", "megabyte", "gigabyte", "terabyte"];

/**
 * Under 1 KB in bytes, then KB in whole numbers; a unit gives way to the next
 * from 1000 of it, so "1 010 KB" never shows, and only MB and above carry a decimal.
 */
function sized(bytes: number, language: string, suffix = ""): string {
  const whole = Math.max(0, Number.isFinite(bytes) ? bytes : 0);
  if (whole < 1024) return unit(language, `byte${suffix}`, Math.round(whole), 0);
  let value = whole / 1024;
  let step = 0;
  while (value >= 1000 && step < STEPS.length - 1) {
    value /= 1024;
    step++;
  }
  return unit(language, `${STEPS[step]}${suffix}`, value, step === 0 ? 0 : 1);
}

export function formatBytes(bytes: number, language = "fr"): string {
  return sized(bytes, language);
}

export function formatSpeed(bytesPerSecond: number, language = "fr"): string {
  return sized(bytesPerSecond, language, "-per-second");
}

/** Whole percent of a share from 0 to 1. */
export function formatPercent(fraction: number, language = "fr"): string {
  return new Intl.NumberFormat(language, { style: "percent", maximumFractionDigits: 0 }).format(Math.min(1, Math.max(0, fraction)));
}

/** "1 h 5 min" over an hour, "2 min 5 s" over a minute, else "7 s". */
export function formatDuration(seconds: number, language = "fr"): string {
  const whole = Math.max(0, Math.round(Number.isFinite(seconds) ? seconds : 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  if (hours > 0) return `${unit(language, "hour", hours, 0)} ${unit(language, "minute", minutes, 0)}`;
  if (minutes > 0) return `${unit(language, "minute", minutes, 0)} ${unit(language, "second", rest, 0)}`;
  return unit(language, "second", rest, 0);
}

/** One separator style for a path, whatever the manifest mixed: the platform's own. */
export function displayPath(path: string, separator: "/" | "\\" = platformSeparator()): string {
  return path.replace(/[\\/]+/g, separator);
}

function platformSeparator(): "/" | "\\" {
  return typeof navigator !== "undefined" && /Windows/.test(navigator.userAgent) ? "\\" : "/";
}
