// Playtime and the last session's end, as the game page shows them.

/** "12 h 5 min", or "5 min" under an hour, in the interface language; whole minutes, rounded down. */
export function formatPlaytime(seconds: number, language = "fr"): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const unit = (name: string, value: number) => new Intl.NumberFormat(language, { style: "unit", unit: name, unitDisplay: "short" }).format(value);
  return hours > 0 ? `${unit("hour", hours)} ${unit("minute", minutes)}` : unit("minute", minutes);
}

/** The date and time in the player's language; empty for a text that is not a time. */
export function formatLastPlayed(rfc3339: string, language: string): string {
  const time = new Date(rfc3339);
  if (rfc3339 === "" || Number.isNaN(time.getTime())) return "";
  return new Intl.DateTimeFormat(language, { dateStyle: "medium", timeStyle: "short" }).format(time);
}
