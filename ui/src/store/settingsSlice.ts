// The interface language, the library's search text, the launcher's own
// version, and the links that open outside the launcher.
import { takeUpdatedVersion } from "../logic/launcherVersion";
import { storeLanguage, type LanguageCode } from "../logic/texts";
import type { SliceContext } from "./slice";

export interface SettingsState {
  /** Catalogue texts keep the language the page started in. */
  startLanguage: LanguageCode;
  currentLanguage: LanguageCode;
  searchText: string;
  launcherVersion: string;
  /** The version a self-update brought, shown once at the first start after it; else empty. */
  updatedTo: string;
}

export function initialSettings(language: LanguageCode): SettingsState {
  return { startLanguage: language, currentLanguage: language, searchText: "", launcherVersion: "", updatedTo: "" };
}

export function createSettingsSlice(context: SliceContext<SettingsState>) {
  const { deps, get, set, isBusy } = context;

  const actions = {
    changeLanguage(code: LanguageCode): void {
      if (isBusy() || code === get().currentLanguage) return;
      set({ currentLanguage: code });
      storeLanguage(deps.storage, code);
    },

    changeSearch(text: string): void {
      if (isBusy()) return;
      set({ searchText: text });
    },

    dismissUpdated(): void {
      set({ updatedTo: "" });
    },

    openLink(url: string): void {
      deps.native.openUrl(url).catch((error) => deps.console.error("Erreur ouverture lien:", error));
    },

    openShop(): void {
      actions.openLink(deps.native.shopUrl());
    },

    openCommunity(): void {
      actions.openLink(deps.native.communityUrl());
    },
  };

  return {
    /** Keeps the language the page starts in, and notes a version a self-update just brought. */
    start(): void {
      storeLanguage(deps.storage, get().currentLanguage);
      const version = deps.native.launcherVersion();
      set({ launcherVersion: version, updatedTo: takeUpdatedVersion(deps.storage, version) });
    },
    actions,
  };
}
