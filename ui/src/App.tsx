import { useCallback, useEffect, useMemo, useRef, useState } from "preact/hooks";
import * as native from "./bridge";
import { errorText, type InstallProgress } from "./bridge";
import {
  browserLoader,
  buildPatchNoteList,
  loadCatalogue,
  loadGameDetails,
  type CatalogueEntry,
  type GameDetails,
} from "./logic/catalogue";
import { deriveGameView, filterGames, readInstalledGames, type BusyAction, type InstalledGames } from "./logic/derive";
import { addSample, bytesPerSecond, progressView, type ProgressView, type SpeedSample } from "./logic/progress";
import { runSelfUpdate } from "./logic/selfUpdate";
import { readStoredLanguage, storeLanguage, translate, type LanguageCode, type TextKey } from "./logic/texts";
import { Sidebar } from "./components/Sidebar";
import { Welcome } from "./components/Welcome";
import { GamePage } from "./components/GamePage";

const FIRST_STATUS = "Chargement...";

interface HeldDetails extends GameDetails {
  gameId: string;
}

function safeStorage(): Storage | undefined {
  try {
    return window.localStorage;
  } catch {
    return undefined;
  }
}

export function App() {
  const loader = useMemo(browserLoader, []);
  const [startLanguage] = useState<LanguageCode>(() => readStoredLanguage(safeStorage()));
  const [currentLanguage, setCurrentLanguage] = useState<LanguageCode>(startLanguage);
  const [catalogueEntries, setCatalogueEntries] = useState<CatalogueEntry[]>([]);
  const [catalogueLoading, setCatalogueLoading] = useState(true);
  const [selectedGameId, setSelectedGameId] = useState("");
  const [details, setDetails] = useState<HeldDetails | null>(null);
  const [detailsLoading, setDetailsLoading] = useState(false);
  const [installedGames, setInstalledGames] = useState<InstalledGames>({});
  const [busyAction, setBusyActionState] = useState<BusyAction>("");
  const [searchText, setSearchText] = useState("");
  const [status, setStatus] = useState(FIRST_STATUS);
  const [progress, setProgress] = useState<(ProgressView & { gameId: string }) | null>(null);
  // Bytes a paused install left on disk, by game, for the Resume button.
  const [pausedBytes, setPausedBytes] = useState<Record<string, number>>({});

  // Refs give async steps the values of now rather than of the render that started them.
  const busyRef = useRef<BusyAction>("");
  const languageRef = useRef(currentLanguage);
  languageRef.current = currentLanguage;
  const detailsRequest = useRef(0);
  const speedSamples = useRef<SpeedSample[]>([]);
  const installingGameId = useRef("");
  const receivedBytes = useRef(0);

  const t = useCallback((key: TextKey) => translate(currentLanguage, key), [currentLanguage]);
  const tNow = (key: TextKey) => translate(languageRef.current, key);

  const setBusyAction = (action: BusyAction) => {
    busyRef.current = action;
    setBusyActionState(action);
  };

  useEffect(() => {
    storeLanguage(safeStorage(), currentLanguage);
    // screen readers and hyphenation follow the interface language
    document.documentElement.lang = currentLanguage;
  }, [currentLanguage]);

  const reloadRegistry = useCallback(async () => {
    try {
      setInstalledGames(readInstalledGames(await native.getInstalledGames()));
    } catch (error) {
      setInstalledGames({});
      console.error("GET INSTALLED ERROR =", error);
    }
  }, []);

  // Only the newest request may fill the page: an older one finishing late belongs to another selection.
  const loadDetailsFor = useCallback(
    async (entry: CatalogueEntry) => {
      const request = ++detailsRequest.current;
      setDetailsLoading(true);
      const loaded = await loadGameDetails(loader, entry);
      if (request !== detailsRequest.current) return;
      setDetails({ gameId: entry.id, ...loaded });
      setDetailsLoading(false);
    },
    [loader],
  );

  useEffect(() => {
    const catalogueTask = (async () => {
      setStatus(translate(startLanguage, "loadingGames"));
      const { entries, failed } = await loadCatalogue(loader, native.catalogueBaseUrl());
      setCatalogueEntries(entries);
      setSelectedGameId("");
      setCatalogueLoading(false);
      const key: TextKey = failed ? "serverError" : entries.length > 0 ? "libraryLoaded" : "noGamesAvailable";
      setStatus(translate(startLanguage, key));
    })();
    void Promise.all([reloadRegistry(), catalogueTask]).then(() =>
      runSelfUpdate({
        check: native.checkForUpdate,
        downloadAndInstall: native.downloadAndInstallUpdate,
        restart: native.restartLauncher,
        listen: native.listen,
        setStatus,
        waitingText: () => translate(languageRef.current, "updateWaiting"),
        alert: (text) => window.alert(text),
        console,
      }),
    );
    return native.listen<InstallProgress>("install-progress", (event) => {
      // only this page's own install feeds the bar; the native side may be installing others
      if (!event || event.gameId !== installingGameId.current) return;
      speedSamples.current = addSample(speedSamples.current, { at: performance.now(), bytes: event.receivedBytes ?? 0 });
      const speed = event.phase === "download" ? bytesPerSecond(speedSamples.current) : null;
      if (event.phase === "download") receivedBytes.current = event.receivedBytes ?? 0;
      setProgress({ gameId: event.gameId, ...progressView(event, speed) });
    });
  }, []);

  // The native side asks before its window closes while an install runs; the
  // partial download stays for the next install either way.
  useEffect(
    () =>
      native.listen("close-requested", async () => {
        if (busyRef.current === "install") {
          if (!window.confirm(translate(languageRef.current, "closeDuringInstall"))) return;
          // paused first, so that the launcher ends at once instead of finishing the install unseen
          await native.cancelInstall(installingGameId.current).catch(() => {});
        }
        native.exitLauncher().catch((error) => console.error("EXIT ERROR =", error));
      }),
    [],
  );

  useEffect(() => {
    const entry = catalogueEntries.find((candidate) => candidate.id === selectedGameId);
    if (!selectedGameId || catalogueEntries.length === 0 || !entry) {
      detailsRequest.current++;
      setDetails(null);
      setDetailsLoading(false);
      return;
    }
    void loadDetailsFor(entry);
  }, [selectedGameId, catalogueEntries, loadDetailsFor]);

  const selectedManifest = details && details.gameId === selectedGameId ? details.manifest : null;
  const patchNotesDocument = details && details.gameId === selectedGameId ? details.patchNotes : null;
  const view = deriveGameView({ catalogueEntries, selectedGameId, selectedManifest, installedGames, busyAction });
  const filteredGames = useMemo(() => filterGames(catalogueEntries, searchText), [catalogueEntries, searchText]);
  const patchNoteList = useMemo(
    () => buildPatchNoteList(patchNotesDocument, currentLanguage),
    [patchNotesDocument, currentLanguage],
  );

  const selectGame = (id: string) => {
    if (busyRef.current || id === selectedGameId) return;
    setSelectedGameId(id);
  };
  const goHome = () => {
    if (busyRef.current) return;
    setSelectedGameId("");
  };
  const changeLanguage = (code: LanguageCode) => {
    if (busyRef.current) return;
    setCurrentLanguage(code);
  };
  const changeSearch = (text: string) => {
    if (busyRef.current) return;
    setSearchText(text);
  };

  const game = view.selectedGame;

  const install = async () => {
    if (!game || !selectedManifest || busyRef.current) return;
    const manifest = selectedManifest;
    const name = game.name;
    setBusyAction("install");
    installingGameId.current = game.id;
    receivedBytes.current = 0;
    speedSamples.current = [];
    setProgress(null);
    setStatus(`${tNow(view.isInstalled ? "updatingGame" : "installingGame")} ${name}...`);
    try {
      await native.installGame(manifest);
      setPausedBytes(({ [game.id]: _done, ...others }) => others);
      await reloadRegistry();
      setStatus(`${name} ${tNow("ready")}`);
    } catch (error) {
      if (error === native.INSTALL_PAUSED) {
        setPausedBytes((paused) => ({ ...paused, [game.id]: receivedBytes.current }));
        setStatus(`${tNow("installPausedFor")} ${name}`);
        return;
      }
      console.error("INSTALL ERROR =", error);
      setStatus(`${tNow("installationError")} : ${name}`);
      window.alert(`${tNow("installationError")} : ${errorText(error)}`);
    } finally {
      installingGameId.current = "";
      setProgress(null);
      setBusyAction("");
    }
  };

  const pause = () => {
    if (busyRef.current !== "install") return;
    native.cancelInstall(installingGameId.current).catch((error) => console.error("PAUSE ERROR =", error));
  };

  const launch = async () => {
    if (!game || busyRef.current) return;
    const name = game.name;
    setBusyAction("launch");
    setStatus(`${tNow("launchingGame")} ${name}...`);
    try {
      await native.launchGame(game.id);
      setStatus(`${name} ${tNow("launched")}`);
    } catch (error) {
      console.error("LAUNCH ERROR =", error);
      setStatus(`${tNow("launchError")} : ${name}`);
      window.alert(`${tNow("launchError")} : ${errorText(error)}`);
    } finally {
      setBusyAction("");
    }
  };

  const refresh = async () => {
    if (!game || busyRef.current) return;
    const name = game.name;
    setBusyAction("refresh");
    setStatus(`${tNow("refreshingGame")} ${name}...`);
    try {
      await loadDetailsFor(game);
      await reloadRegistry();
      setStatus(`${name} ${tNow("refreshed")}`);
    } finally {
      setBusyAction("");
    }
  };

  const remove = async () => {
    if (!game || busyRef.current) return;
    const name = game.name;
    if (!window.confirm(`${tNow("deleteConfirm")} ${name}`)) return;
    setBusyAction("delete");
    setStatus(`${tNow("deletingGame")} ${name}...`);
    try {
      await native.deleteGame(game.id);
      await reloadRegistry();
      setStatus(`${name} ${tNow("deleted")}`);
    } catch (error) {
      console.error("DELETE ERROR =", error);
      setStatus(`${tNow("deleteError")} : ${name}`);
      window.alert(`${tNow("deleteError")} : ${errorText(error)}`);
    } finally {
      setBusyAction("");
    }
  };

  const openResources = async () => {
    if (!game || !view.isInstalled || busyRef.current) return;
    const name = game.name;
    setStatus(`${tNow("resourcesOpening")} ${name}...`);
    try {
      await native.openGameResources(game.id);
    } catch (error) {
      console.error("OPEN RESOURCES ERROR =", error);
      setStatus(`${tNow("resourcesError")} : ${name}`);
      window.alert(`${tNow("resourcesError")} : ${errorText(error)}`);
    }
  };

  const openLink = (url: string) => {
    native.openUrl(url).catch((error) => console.error("Erreur ouverture lien:", error));
  };

  return (
    <div class="app-shell">
      <Sidebar
        t={t}
        language={currentLanguage}
        games={filteredGames}
        loading={catalogueLoading}
        selectedGameId={selectedGameId}
        searchText={searchText}
        busy={view.isBusy}
        status={status}
        onSearch={changeSearch}
        onHome={goHome}
        onSelect={selectGame}
        onLanguage={changeLanguage}
      />
      <main class="content">
        {game ? (
          <GamePage
            t={t}
            game={game}
            view={view}
            manifest={selectedManifest}
            patchNotes={patchNoteList}
            busyAction={busyAction}
            detailsLoading={detailsLoading}
            progress={busyAction === "install" && progress?.gameId === game.id ? progress : null}
            resumeBytes={pausedBytes[game.id]}
            onInstall={install}
            onPause={pause}
            onPlay={launch}
            onRefresh={refresh}
            onDelete={remove}
            onResources={openResources}
            onOpenLink={openLink}
          />
        ) : (
          <Welcome t={t} onShop={() => openLink(native.shopUrl())} onCommunity={() => openLink(native.communityUrl())} />
        )}
      </main>
    </div>
  );
}
