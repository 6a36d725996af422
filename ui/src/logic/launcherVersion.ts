// The launcher's own version, and whether this start is the first one after
// a self-update: the page keeps the version it last ran under.
import { compareVersions } from "./catalogue";

export const LAST_VERSION_KEY = "launcher_last_version";

type Storage = { getItem(key: string): string | null; setItem(key: string, value: string): void };

/** The version this start was updated to, once; empty on a first start, an unchanged one or a step back. */
export function takeUpdatedVersion(storage: Storage | undefined, current: string): string {
  if (!storage || current === "") return "";
  let previous: string | null = null;
  try {
    previous = storage.getItem(LAST_VERSION_KEY);
    storage.setItem(LAST_VERSION_KEY, current);
  } catch {
    // without storage the notice simply never shows
    return "";
  }
  return previous !== null && previous !== current && compareVersions(current, previous) > 0 ? current : "";
}
