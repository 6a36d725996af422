// While the catalogue server cannot be reached: say so, offer Retry, and keep
// every installed game playable from the registry alone.
import { useRef } from "preact/hooks";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectInstalledGamesToShow } from "../store/state";
import type { KnownGame } from "../logic/catalogueCache";
import { GameThumb } from "./GameThumb";
import { RefreshIcon } from "./icons";
import { useFocusAfterBusy, useFocusAfterStop } from "./useFocusAfterBusy";

export function OfflinePanel() {
  const t = useText();
  const actions = useActions();
  const games = useLauncherState(selectInstalledGamesToShow);
  const installed = useLauncherState((state) => state.installedGames);
  const busyAction = useLauncherState((state) => state.busyAction);
  const retrying = useLauncherState((state) => state.catalogueRetrying);
  const panel = useRef<HTMLElement>(null);
  // a deleted game's controls are gone: the next game's Resources, never its Play
  useFocusAfterBusy(panel, ['[data-action="resources"]', '[data-action="retry-catalogue"]']);
  const busy = busyAction !== "";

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
            <InstalledItem key={game.id} game={game} version={installed[game.id]?.version} />
          ))}
        </ul>
      )}
    </section>
  );
}

function InstalledItem({ game, version }: { game: KnownGame; version: string | undefined }) {
  const t = useText();
  const actions = useActions();
  const busyAction = useLauncherState((state) => state.busyAction);
  const busyGameId = useLauncherState((state) => state.busyGameId);
  const running = useLauncherState((state) => Object.hasOwn(state.runningGames, game.id));
  const stopping = useLauncherState((state) => state.stoppingGameId === game.id);
  const item = useRef<HTMLLIElement>(null);
  useFocusAfterStop(item, game.id, running, ["resources"]);
  const busy = busyAction !== "";
  const labelOf = (action: "launch" | "delete", idle: "play" | "delete", working: "launching" | "deleting") => t(busyAction === action && busyGameId === game.id ? working : idle);
  return (
    <li class="installed-item" data-game-id={game.id} ref={item}>
      <GameThumb game={game} />
      <div class="installed-meta">
        <span class="installed-name">{game.name}</span>
        <span class="installed-version">{version || "—"}</span>
      </div>
      <div class="installed-actions">
        <button type="button" class="btn btn-play" data-action="play" data-game={game.id} disabled={busy || running} onClick={() => actions.launchInstalled(game.id)}>
          {running ? t("running") : labelOf("launch", "play", "launching")}
        </button>
        {running && (
          <button type="button" class="btn btn-stop" data-action="stop" data-game={game.id} disabled={stopping} onClick={() => actions.stop(game.id)}>
            {t(stopping ? "stopping" : "stop")}
          </button>
        )}
        <button type="button" class="btn btn-ghost" data-action="resources" data-game={game.id} disabled={busy} onClick={() => actions.openResourcesOf(game.id)}>
          {t("resources")}
        </button>
        <button type="button" class="btn btn-danger" data-action="delete" data-game={game.id} disabled={busy || running} onClick={() => actions.removeInstalled(game.id)}>
          {labelOf("delete", "delete", "deleting")}
        </button>
      </div>
    </li>
  );
}
