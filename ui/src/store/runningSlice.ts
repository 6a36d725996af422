// Games the launcher started that still run, how to stop them, and the time
// played with each.
import { errorText, type PlayStat, type RunningGame } from "../bridge";
import { finished, starting, type ActionTarget, type ActivitySlice } from "./activitySlice";
import { installedTarget, selectedTarget } from "./selectors";
import { readMap, without, type SliceContext } from "./slice";

export interface RunningState {
  /** Games the launcher started that still run, by game. */
  runningGames: Record<string, RunningGame>;
  /** The game whose stop was asked and has not ended yet, else empty. */
  stoppingGameId: string;
  playStats: Record<string, PlayStat>;
}

export function initialRunning(): RunningState {
  return { runningGames: {}, stoppingGameId: "", playStats: {} };
}

export function createRunningSlice(context: SliceContext<RunningState>, links: { runBusy: ActivitySlice["runBusy"] }) {
  const { deps, get, set, isBusy } = context;

  const isRunning = (gameId: string) => Object.hasOwn(get().runningGames, gameId);

  async function reloadRunningGames(): Promise<void> {
    try {
      set({ runningGames: readMap<RunningGame>(await deps.native.getRunningGames()) });
    } catch (error) {
      deps.console.error("GET RUNNING ERROR =", error);
    }
  }

  async function reloadPlayStats(): Promise<void> {
    try {
      set({ playStats: readMap<PlayStat>(await deps.native.getPlayStats()) });
    } catch (error) {
      deps.console.error("GET PLAY STATS ERROR =", error);
    }
  }

  function onGameStarted(payload: unknown): void {
    const gameId = (payload as { gameId?: unknown } | null)?.gameId;
    if (typeof gameId !== "string" || isRunning(gameId)) return;
    set({ runningGames: { ...get().runningGames, [gameId]: { since: new Date().toISOString() } } });
  }

  function onGameExited(payload: unknown): void {
    const gameId = (payload as { gameId?: unknown } | null)?.gameId;
    if (typeof gameId !== "string") return;
    const { runningGames, stoppingGameId } = get();
    set({ runningGames: without(runningGames, gameId), stoppingGameId: stoppingGameId === gameId ? "" : stoppingGameId });
    void reloadPlayStats();
  }

  async function launchTarget(target: ActionTarget | null): Promise<void> {
    // a double click must not start a second copy: the native side would
    if (!target || isBusy() || isRunning(target.id)) return;
    await links.runBusy("launch", target, {
      starting: starting("launchingGame", target.name),
      run: async () => {
        await deps.native.launchGame(target.id);
        onGameStarted({ gameId: target.id });
      },
      done: () => finished(target.name, "launched"),
      failure: { diagnostic: "LAUNCH ERROR =", textKey: "launchError" },
    });
  }

  return {
    isRunning,
    reloadRunningGames,
    reloadPlayStats,
    onGameStarted,
    onGameExited,
    actions: {
      launch: () => launchTarget(selectedTarget(get())),
      launchInstalled: (gameId: string) => launchTarget(installedTarget(get(), gameId)),

      /** Ends a running game's processes; not a busy action, as the game may take its time. */
      async stop(gameId: string): Promise<void> {
        if (!isRunning(gameId) || get().stoppingGameId !== "") return;
        set({ stoppingGameId: gameId });
        try {
          await deps.native.stopGame(gameId);
        } catch (error) {
          deps.console.error("STOP ERROR =", error);
          deps.dialogs.alert(`${context.textNow("stopError")} : ${errorText(error)}`);
        } finally {
          set({ stoppingGameId: "" });
          await reloadRunningGames();
        }
      },
    },
  };
}
