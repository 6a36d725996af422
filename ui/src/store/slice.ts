// What every slice of the store gets: the whole state to read, its own part to
// change, and what the store reaches outside itself.
import { translate, type TextKey } from "../logic/texts";
import type { StoreDeps } from "./deps";
import type { LauncherState } from "./state";

export interface SliceContext<Owned> {
  deps: StoreDeps;
  get(): LauncherState;
  /** Changes the slice's own part of the state; every subscriber hears of it. */
  set(patch: Partial<Owned>): void;
  /** Texts composed now take the language of now, not of the click that started the work. */
  textNow(key: TextKey): string;
  isBusy(): boolean;
  /** Runs `change` and lets the subscribers hear of what it set once, as one change. */
  batch(change: () => void): void;
}

/** The store's one state and its subscribers; each slice sees it through its own context. */
export function createStateCell(initial: LauncherState, deps: StoreDeps) {
  let state = initial;
  const listeners = new Set<() => void>();
  let batching = 0;
  let changed = false;
  const notify = () => {
    for (const listener of [...listeners]) listener();
  };
  const context: SliceContext<LauncherState> = {
    deps,
    get: () => state,
    set(patch) {
      state = { ...state, ...patch };
      if (batching > 0) changed = true;
      else notify();
    },
    textNow: (key) => translate(state.currentLanguage, key),
    isBusy: () => state.busyAction !== "",
    batch(change) {
      batching++;
      try {
        change();
      } finally {
        batching--;
        if (batching === 0 && changed) {
          changed = false;
          notify();
        }
      }
    },
  };
  return {
    /** A slice's view of the state: it reads everything and writes only what it owns. */
    contextFor: <Owned>(): SliceContext<Owned> => context as unknown as SliceContext<Owned>,
    getState: () => state,
    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/** A map from a native answer; anything else counts as empty. */
export function readMap<T>(answer: unknown): Record<string, T> {
  return typeof answer === "object" && answer !== null && !Array.isArray(answer) ? (answer as Record<string, T>) : {};
}

/** Copies a map without one of its keys. */
export function without<T>(map: Record<string, T>, key: string): Record<string, T> {
  const { [key]: _gone, ...rest } = map;
  return rest;
}
