// The one action that runs at a time, the status line that tells of it, and
// the error of the last one that failed.
import { errorText } from "../bridge";
import { errorKind, type ErrorKind } from "../logic/errorHelp";
import type { BusyAction } from "../logic/derive";
import type { LanguageCode, TextKey } from "../logic/texts";
import type { SliceContext } from "./slice";

/**
 * A piece of the status line: a fixed text (a game's name, a self-update
 * message), or an entry of the text table looked up when the line is shown,
 * in `language` when the entry is pinned to one.
 */
export type StatusPart = string | { key: TextKey; language?: LanguageCode };
export type StatusLine = readonly StatusPart[];

/** The last failed action's error, shown on its game's page with what to do next. */
export interface ActionError {
  gameId: string;
  action: Exclude<BusyAction, "">;
  /** The failure text of the action, as its alert shows it. */
  failureKey: TextKey;
  kind: ErrorKind;
  text: string;
}

export interface ActivityState {
  busyAction: BusyAction;
  /** The game the busy action works on. */
  busyGameId: string;
  /** Kept as its parts, so that a change of language says it again in the new one. */
  status: StatusLine;
  actionError: ActionError | null;
}

const FIRST_STATUS = "Chargement...";

export function initialActivity(): ActivityState {
  return { busyAction: "", busyGameId: "", status: [FIRST_STATUS], actionError: null };
}

// The status line's forms: "Installing NAME...", "NAME ready", "Launch failed : NAME".
export const starting = (key: TextKey, name: string): StatusLine => [{ key }, " ", name, "..."];
export const finished = (name: string, key: TextKey): StatusLine => [name, " ", { key }];
export const labelled = (key: TextKey, name: string): StatusLine => [{ key }, " : ", name];

/** A game an action works on: its identifier, and the name its messages show. */
export interface ActionTarget {
  id: string;
  name: string;
}

export interface BusyWork {
  starting: StatusLine;
  run(): Promise<void>;
  done(): StatusLine;
  /** Without it, a failure is not expected (the steps handle their own). */
  failure?: { diagnostic: string; textKey: TextKey; refine?: (kind: ErrorKind) => Promise<ErrorKind> };
}

export function createActivitySlice(context: SliceContext<ActivityState>) {
  const { deps, get, set } = context;

  async function runBusy(action: Exclude<BusyAction, "">, target: ActionTarget, work: BusyWork): Promise<void> {
    set({ busyAction: action, busyGameId: target.id, status: work.starting, actionError: null });
    try {
      await work.run();
      set({ status: work.done() });
    } catch (error) {
      const failure = work.failure;
      if (!failure) throw error;
      deps.console.error(failure.diagnostic, error);
      const text = errorText(error);
      const shown = { gameId: target.id, action, failureKey: failure.textKey, kind: errorKind(text), text };
      set({ status: labelled(failure.textKey, target.name), actionError: shown });
      deps.dialogs.alert(`${context.textNow(failure.textKey)} : ${text}`);
      // the alert comes first; a closer look may then change the advice under it
      if (failure.refine) void failure.refine(shown.kind).then((kind) => get().actionError === shown && set({ actionError: { ...shown, kind } }));
    } finally {
      set({ busyAction: "", busyGameId: "" });
    }
  }

  return {
    runBusy,
    say(status: StatusLine): void {
      set({ status });
    },
    actions: {
      dismissError(): void {
        set({ actionError: null });
      },
    },
  };
}

export type ActivitySlice = ReturnType<typeof createActivitySlice>;
