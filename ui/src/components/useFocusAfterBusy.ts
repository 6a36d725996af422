// A button disabled or removed while an action runs takes the keyboard focus
// with it, to the page's body. When the action ends, the focus goes to the
// control that now stands where the player was, but never to one that starts
// or stops a game: a key pressed for Pause must not start the game it just
// installed, nor one pressed twice stop the game it just started.
import type { RefObject } from "preact";
import { useEffect, useRef } from "preact/hooks";
import type { BusyAction } from "../logic/derive";
import { useLauncherState } from "../store/context";

/** Per finished action, the controls to focus, first one present and enabled wins. */
const NEXT_FOCUS: Record<Exclude<BusyAction, "">, string[]> = {
  install: ["install", "refresh"],
  delete: ["delete", "install", "refresh"],
  launch: ["refresh", "resources"],
  refresh: ["refresh"],
  verify: ["repair", "verify"],
  repair: ["verify", "refresh"],
  discard: ["install", "refresh"],
};

function focusable(container: HTMLElement, selector: string): HTMLElement | null {
  return container.querySelector<HTMLElement>(`${selector}:not(:disabled)`);
}

/**
 * `fallback` names the controls of the container to try, in order, when the
 * game's own controls are all gone (a game deleted from a list of games).
 */
export function useFocusAfterBusy(container: RefObject<HTMLElement>, fallback: string[] = []): void {
  const busyAction = useLauncherState((state) => state.busyAction);
  const busyGameId = useLauncherState((state) => state.busyGameId);
  const running = useRef<{ action: BusyAction; gameId: string }>({ action: "", gameId: "" });

  useEffect(() => {
    const finished = running.current;
    running.current = { action: busyAction, gameId: busyGameId };
    const root = container.current;
    if (busyAction !== "" || finished.action === "" || !root) return;
    const active = document.activeElement;
    // the player moved on elsewhere meanwhile: leave the focus where it is
    if (active && active !== document.body && !root.contains(active)) return;
    const ofGame = NEXT_FOCUS[finished.action].map((action) => `[data-action="${action}"][data-game="${CSS.escape(finished.gameId)}"]`);
    for (const selector of [...ofGame, ...fallback]) {
      const target = focusable(root, selector);
      if (target) {
        target.focus();
        return;
      }
    }
  }, [busyAction, busyGameId]);
}

/** When a game stops, its Stop button goes away; the focus it held goes to a control that starts nothing. */
export function useFocusAfterStop(container: RefObject<HTMLElement>, gameId: string, running: boolean, targets: string[]): void {
  const wasRunning = useRef(running);
  useEffect(() => {
    const stopped = wasRunning.current && !running;
    wasRunning.current = running;
    const root = container.current;
    const active = document.activeElement;
    if (!stopped || !root || (active && active !== document.body)) return;
    for (const action of targets) {
      const target = focusable(root, `[data-action="${action}"][data-game="${CSS.escape(gameId)}"]`);
      if (target) {
        target.focus();
        return;
      }
    }
  }, [running]);
}
