import { useEffect, useLayoutEffect, useMemo, useState } from "preact/hooks";
import { translate } from "./logic/texts";
import { browserDeps } from "./store/deps";
import { createLauncherStore, type LauncherStore } from "./store/launcherStore";
import { StoreContext, TextContext, useLauncherState, type TextLookup } from "./store/context";
import { selectView } from "./store/state";
import { Sidebar } from "./components/Sidebar";
import { Welcome } from "./components/Welcome";
import { GamePage } from "./components/GamePage";
import { RegistryNotice } from "./components/RegistryNotice";
import { UpdatedNotice } from "./components/About";

export function App({ store }: { store?: LauncherStore }) {
  const [launcher] = useState(() => store ?? createLauncherStore(browserDeps()));
  // Started as the first render commits, not after its paint: the catalogue
  // request begun before it may already have its answer.
  useLayoutEffect(() => launcher.actions.start(), [launcher]);
  return (
    <StoreContext.Provider value={launcher}>
      <Screen />
    </StoreContext.Provider>
  );
}

function Screen() {
  const language = useLauncherState((state) => state.currentLanguage);
  const game = useLauncherState((state) => selectView(state).selectedGame);
  const t = useMemo<TextLookup>(() => (key) => translate(language, key), [language]);

  useEffect(() => {
    // screen readers and hyphenation follow the interface language
    document.documentElement.lang = language;
  }, [language]);

  return (
    <TextContext.Provider value={t}>
      <div class="app-shell">
        <Sidebar />
        <main class="content">
          <UpdatedNotice />
          <RegistryNotice />
          {game ? (
            <GamePage game={game} />
          ) : (
            <Welcome />
          )}
        </main>
      </div>
    </TextContext.Provider>
  );
}
