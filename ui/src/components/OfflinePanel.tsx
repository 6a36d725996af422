// While the catalogue server cannot be reached: say so, offer Retry, and keep
// every installed game playable from the registry alone.
import { useRef } from "preact/hooks";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectInstalledGamesToShow } from "../store/state";
import { GameThumb } from "./GameThumb";
import { RefreshIcon } from "./icons";
import { useFocusAfterBusy } from "./useFocusAfterBusy";

export function OfflinePanel() {
  const t = useText();
  const actions = useActions();
  const games = useLauncherState(selectInstalledGamesToShow);
  const installed = useLauncherState((state) => state.installedGames);
  const busyAction = useLauncherState((state) => state.busyAction);
  const busyGameId = useLauncherState((state) => state.busyGameId);
  const retrying = useLauncherState((state) => state.catalogueRetrying);
  const runningGames = useLauncherState((state) => state.runningGames);
  const stoppingGameId = useLauncherState((state) => state.stoppingGameId);
  const panel = useRef<HTMLElement>(null);
  useFocusAfterBusy(panel, ['[data-action="play"]', '[data-action="retry-catalogue"]']);
  const busy = busyAction !== "";
  const labelOf = (gameId: string, action: "launch" | "delete", idle: "play" | "delete", running: "launching" | "deleting") =>
    t(busyAction === action && busyGameId === gameId ? running : idle);

  return (
    <section class="offline-panel" ref={panel} aria-labelledby="offline-title">
      <div class="offline-notice" role="status">
        <div class="offline-notice-text">
          <h2 id="offline-title">{t("offlineTitle")}</h2>
          <p>{t("offlineNotice")}</p>
        </div>
        <button type="button" class="btn btn-secondary" data-action="retry-catalogue" disabled={busy || retrying} onClick={() => actions.retryCatalogue()}>
          <RefreshIcon />
          {t(retrying ? "retrying" : "retry")}
        </button>
      </div>
      <h3 class="installed-title">{t("installedGames")}</h3>
      {games.length === 0 ? (
        <div class="empty-box">{t("noInstalledGames")}</div>
      ) : (
        <ul class="installed-list">
          {games.map((game) => (
            <li class="installed-item" key={game.id} data-game-id={game.id}>
              <GameThumb game={game} />
              <div class="installed-meta">
                <span class="installed-name">{game.name}</span>
                <span class="installed-version">{installed[game.id]?.version || "—"}</span>
              </div>
              <div class="installed-actions">
                <button type="button" class="btn btn-play" data-action="play" data-game={game.id} disabled={busy || Object.hasOwn(runningGames, game.id)} onClick={() => actions.launchInstalled(game.id)}>
                  {Object.hasOwn(runningGames, game.id) ? t("running") : labelOf(game.id, "launch", "play", "launching")}
                </button>
                {Object.hasOwn(runningGames, game.id) && (
                  <button type="button" class="btn btn-stop" data-action="stop" data-game={game.id} disabled={stoppingGameId === game.id} onClick={() => actions.stop(game.id)}>
                    {t(stoppingGameId === game.id ? "stopping" : "stop")}
                  </button>
                )}
                <button type="button" class="btn btn-ghost" data-action="resources" data-game={game.id} disabled={busy} onClick={() => actions.openResourcesOf(game.id)}>
                  {t("resources")}
                </button>
                <button type="button" class="btn btn-danger" data-action="delete" data-game={game.id} disabled={busy || Object.hasOwn(runningGames, game.id)} onClick={() => actions.removeInstalled(game.id)}>
                  {labelOf(game.id, "delete", "delete", "deleting")}
                </button>
              </div>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
