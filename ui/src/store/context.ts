// How components reach the store and the text lookup without passing them down.
import { createContext } from "preact";
import { useContext, useLayoutEffect, useReducer, useRef } from "preact/hooks";
import { translate, type TextKey } from "../logic/texts";
import type { LauncherActions, LauncherStore } from "./launcherStore";
import type { LauncherState } from "./state";

export const StoreContext = createContext<LauncherStore | null>(null);

export type TextLookup = (key: TextKey) => string;
export const TextContext = createContext<TextLookup>((key) => translate("fr", key));

export function useLauncherStore(): LauncherStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("no launcher store above this component");
  return store;
}

export function useActions(): LauncherActions {
  return useLauncherStore().actions;
}

/** The selected part of the state; the component draws again only when that part changes. */
export function useLauncherState<T>(select: (state: LauncherState) => T): T {
  const store = useLauncherStore();
  const [, redraw] = useReducer((count: number) => count + 1, 0);
  const selected = select(store.getState());
  const latest = useRef({ select, selected });
  latest.current = { select, selected };
  useLayoutEffect(() => {
    const check = () => {
      if (!Object.is(latest.current.select(store.getState()), latest.current.selected)) redraw(0);
    };
    const stop = store.subscribe(check);
    // a change between drawing and subscribing would otherwise be missed
    check();
    return stop;
  }, [store]);
  return selected;
}

export function useText(): TextLookup {
  return useContext(TextContext);
}
