// Turns the installer's progress events into the hero's bar and caption: one
// phase at a time, each with its own figures, so the numbers on one line
// always count the same thing.
import type { InstallProgress } from "../bridge";
import { formatBytes, formatDuration, formatPercent, formatSpeed } from "./units";

export interface Reconnect {
  attempt: number;
  attempts: number;
}

export interface ProgressView {
  phase: InstallProgress["phase"];
  /** The phase's own share done, 0 to 1: bytes while downloading, entries while unpacking; null while unknown. */
  share: number | null;
  /** What the bar shows: the share, never less than earlier in the same phase. */
  bar: number | null;
  receivedBytes: number;
  totalBytes: number | null;
  bytesPerSecond: number | null;
  secondsLeft: number | null;
  entriesDone: number;
  entriesTotal: number;
  /** Set while a dropped download waits before its next attempt. */
  reconnect: Reconnect | null;
}

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : 0;
}

function phaseShare(event: InstallProgress, total: number | null): number | null {
  if (event.phase === "unpack") return event.entriesTotal > 0 ? count(event.entriesDone) / event.entriesTotal : null;
  if (event.phase === "download" && total !== null) return count(event.receivedBytes) / total;
  return null;
}

function readReconnect(event: InstallProgress): Reconnect | null {
  const attempt = event.retryAttempt;
  const attempts = event.retryAttempts;
  return typeof attempt === "number" && typeof attempts === "number" && attempt > 0 && attempts >= attempt ? { attempt, attempts } : null;
}

/** `previous` is the view of the same install's last event, or null for its first. */
export function progressView(event: InstallProgress, measuredSpeed: number | null, previous: ProgressView | null): ProgressView {
  const total = typeof event.totalBytes === "number" && event.totalBytes > 0 ? event.totalBytes : null;
  const raw = phaseShare(event, total);
  const share = raw === null ? null : Math.min(1, Math.max(0, raw));
  // a download that starts again from byte 0 lowers its figures, never the bar
  const earlier = previous && previous.phase === event.phase ? previous.bar : null;
  const bar = share === null ? earlier : Math.max(share, earlier ?? 0);
  const downloading = event.phase === "download";
  const nativeSpeed = typeof event.bytesPerSecond === "number" ? event.bytesPerSecond : event.bytesPerSecond === null ? null : undefined;
  return {
    phase: event.phase,
    share,
    bar,
    receivedBytes: count(event.receivedBytes),
    totalBytes: total,
    bytesPerSecond: downloading ? (nativeSpeed === undefined ? measuredSpeed : nativeSpeed) : null,
    secondsLeft: downloading && typeof event.secondsLeft === "number" ? event.secondsLeft : null,
    entriesDone: count(event.entriesDone),
    entriesTotal: count(event.entriesTotal),
    reconnect: downloading ? readReconnect(event) : null,
  };
}

export interface CaptionWords {
  files: string;
  left: string;
}

/** The figures beside the phase's name, in the interface language. */
export function progressDetails(view: ProgressView, language: string, words: CaptionWords): string {
  const percent = view.share === null ? "" : formatPercent(view.share, language);
  if (view.phase === "unpack") {
    return [percent, view.entriesTotal > 0 ? `${view.entriesDone} / ${view.entriesTotal} ${words.files}` : ""].filter(Boolean).join(" · ");
  }
  if (view.phase !== "download") return "";
  const bytes =
    view.totalBytes === null
      ? formatBytes(view.receivedBytes, language)
      : `${formatBytes(view.receivedBytes, language)} / ${formatBytes(view.totalBytes, language)}`;
  // while waiting to reconnect nothing moves: no speed, no time left
  const moving = view.reconnect === null;
  const speed = moving && view.bytesPerSecond !== null ? formatSpeed(view.bytesPerSecond, language) : "";
  const left = moving && view.secondsLeft !== null ? `${formatDuration(view.secondsLeft, language)} ${words.left}` : "";
  return [bytes, percent, speed, left].filter(Boolean).join(" · ");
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
