import { expect, test } from "vitest";
import { LAST_VERSION_KEY, takeUpdatedVersion } from "../../src/logic/launcherVersion";

function memory(initial: Record<string, string> = {}) {
  const values = new Map(Object.entries(initial));
  return { getItem: (key: string) => values.get(key) ?? null, setItem: (key: string, value: string) => void values.set(key, value), values };
}

test.each([
  ["the first start after an update", "2.0.0", "2.0.1", "2.0.1"],
  ["a first start ever", null, "2.0.0", ""],
  ["an unchanged version", "2.0.0", "2.0.0", ""],
  ["a step back", "2.1.0", "2.0.0", ""],
])("%s", (_what, previous, current, shown) => {
  const storage = memory(previous === null ? {} : { [LAST_VERSION_KEY]: previous });
  expect(takeUpdatedVersion(storage, current)).toBe(shown);
  // said once: the next start with the same version says nothing
  expect(storage.values.get(LAST_VERSION_KEY)).toBe(current);
  expect(takeUpdatedVersion(storage, current)).toBe("");
});
