// Turns the installer's progress events into the hero's bar and caption.
import type { InstallProgress } from "../bridge";

export interface ProgressView {
  fraction: number | null; // null: size unknown, the bar runs without a scale
  phase: InstallProgress["phase"];
  bytes: string;
  speed: string;
  entries: string;
  timeLeft: string; // "1 min 05 s", empty while unknown
  receivedBytes: number;
}

export function formatDuration(seconds: number): string {
  const whole = Math.max(0, Math.round(seconds));
  const hours = Math.floor(whole / 3600);
  const minutes = Math.floor((whole % 3600) / 60);
  const rest = whole % 60;
  if (hours > 0) return `${hours} h ${String(minutes).padStart(2, "0")} min`;
  if (minutes > 0) return `${minutes} min ${String(rest).padStart(2, "0")} s`;
  return `${rest} s`;
}

const UNITS = ["B", "KB", "MB", "GB", "TB"];

export function formatBytes(bytes: number): string {
  let value = Math.max(0, bytes);
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  const digits = unit === 0 || value >= 100 ? 0 : 1;
  return `${value.toFixed(digits)} ${UNITS[unit]}`;
}

export interface SpeedSample {
  at: number; // milliseconds
  bytes: number;
}

/** Average speed over the samples kept (about the last few seconds), in bytes per second. */
export function bytesPerSecond(samples: SpeedSample[]): number | null {
  if (samples.length < 2) return null;
  const first = samples[0];
  const last = samples[samples.length - 1];
  const seconds = (last.at - first.at) / 1000;
  if (seconds <= 0 || last.bytes < first.bytes) return null;
  return (last.bytes - first.bytes) / seconds;
}

export function addSample(samples: SpeedSample[], sample: SpeedSample, windowMs = 3000): SpeedSample[] {
  const kept = samples.filter((s) => sample.at - s.at <= windowMs && s.bytes <= sample.bytes);
  return [...kept, sample];
}

export function progressView(event: InstallProgress, measuredSpeed: number | null): ProgressView {
  let speed = measuredSpeed;
  const total = typeof event.totalBytes === "number" && event.totalBytes > 0 ? event.totalBytes : null;
  let fraction: number | null = null;
  if (event.phase === "unpack") {
    fraction = event.entriesTotal > 0 ? event.entriesDone / event.entriesTotal : null;
  } else if (event.phase === "verify") {
    fraction = 1;
  } else if (total !== null) {
    fraction = event.receivedBytes / total;
  }
  // The native side's share covers the whole install and never moves back.
  if (typeof event.fraction === "number") fraction = event.fraction;
  if (fraction !== null) fraction = Math.min(1, Math.max(0, fraction));
  if (event.bytesPerSecond !== undefined) speed = event.bytesPerSecond;
  return {
    fraction,
    phase: event.phase,
    bytes: total !== null ? `${formatBytes(event.receivedBytes)} / ${formatBytes(total)}` : formatBytes(event.receivedBytes),
    speed: event.phase === "download" && speed !== null ? `${formatBytes(speed)}/s` : "",
    entries: event.phase === "unpack" ? `${event.entriesDone} / ${event.entriesTotal}` : "",
    timeLeft: event.phase === "download" && typeof event.secondsLeft === "number" ? formatDuration(event.secondsLeft) : "",
    receivedBytes: event.receivedBytes,
  };
}
