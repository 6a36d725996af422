// The page's whole state: each slice's part, side by side. The values the
// screen derives from it are in ./selectors.
import type { KnownGame } from "../logic/catalogueCache";
import type { LanguageCode } from "../logic/texts";
import { initialActivity, type ActivityState } from "./activitySlice";
import { initialCatalogue, type CatalogueState } from "./catalogueSlice";
import { initialInstall, type InstallState } from "./installSlice";
import { initialLibrary, type LibraryState } from "./librarySlice";
import { initialRunning, type RunningState } from "./runningSlice";
import { initialSelection, type SelectionState } from "./selectionSlice";
import { initialSettings, type SettingsState } from "./settingsSlice";
import { initialVerify, type VerifyState } from "./verifySlice";

export type { ActionError, StatusLine, StatusPart } from "./activitySlice";
export type { HeldDetails } from "./selectionSlice";
export type { HeldProgress } from "./installSlice";
export * from "./selectors";

export interface LauncherState
  extends SettingsState,
    CatalogueState,
    SelectionState,
    LibraryState,
    ActivityState,
    InstallState,
    RunningState,
    VerifyState {}

export function initialState(language: LanguageCode, knownGames: KnownGame[] = []): LauncherState {
  return {
    ...initialSettings(language),
    ...initialCatalogue(knownGames),
    ...initialSelection(),
    ...initialLibrary(),
    ...initialActivity(),
    ...initialInstall(),
    ...initialRunning(),
    ...initialVerify(),
  };
}
