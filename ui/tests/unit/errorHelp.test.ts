import { expect, test } from "vitest";
import { diskShortfall, errorKind } from "../../src/logic/errorHelp";

test.each([
  ["error sending request for url (http://127.0.0.1:9/g.zip)", "offline"],
  ["error decoding response body", "offline"],
  ["Download request failed with status: `503 Service Unavailable`", "server"],
  ["Not enough disk space: 5000000 bytes needed, 1000 bytes available", "disk"],
  ["Executable not found: /games/nova/nova.sh", "files"],
  ["File index is damaged: expected a map", "files"],
  ["invalid Zip archive: Could not find central directory end", "archive"],
  ["unsupported Zip archive: Password required to decrypt file", "archive"],
  ["Archive checksum mismatch", "archive"],
  ["Game is running: close it first", "running"],
  ["Permission denied (os error 13)", "other"],
  // a phrase inside another text is not its kind
  ["Dossier ressources introuvable: error sending request", "other"],
])("%s is %s", (text, kind) => {
  expect(errorKind(text)).toBe(kind);
});

test("the disk space to free is what is needed beyond what is there", () => {
  expect(diskShortfall("Not enough disk space: 5000000 bytes needed, 1000 bytes available")).toBe(4999000);
  expect(diskShortfall("Not enough disk space: garbled")).toBeNull();
});
