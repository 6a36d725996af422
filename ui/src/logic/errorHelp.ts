// What a failed action means for the player, read from the native side's
// error text: the kind of trouble decides what the game page suggests next.

export type ErrorKind = "offline" | "server" | "disk" | "files" | "archive" | "running" | "other";

const KINDS: Array<[ErrorKind, RegExp]> = [
  ["running", /^Game is running: close it first/],
  ["disk", /^Not enough disk space: /],
  ["files", /^Executable not found: |^File index is damaged: /],
  // the HTTP client's phrases for a request that never got a whole answer
  ["offline", /^error sending request|^error following redirect|^error decoding response body/],
  ["server", /^Download request failed with status: /],
  ["archive", /^invalid Zip archive:|^unsupported Zip archive:|^Archive checksum mismatch|^specified file not found in archive|^exe path became empty/],
];

export function errorKind(text: string): ErrorKind {
  return KINDS.find(([, pattern]) => pattern.test(text))?.[0] ?? "other";
}

/** How many more bytes the disk must free, from "Not enough disk space: N bytes needed, M bytes available". */
export function diskShortfall(text: string): number | null {
  const match = /^Not enough disk space: (\d+) bytes needed, (\d+) bytes available/.exec(text);
  if (!match) return null;
  const missing = Number(match[1]) - Number(match[2]);
  return missing > 0 ? missing : null;
}
