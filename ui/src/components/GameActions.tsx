// The row of buttons under the game's name.
import type { CatalogueEntry } from "../logic/catalogue";
import { formatBytes } from "../logic/units";
import { useActions, useLauncherState, useText } from "../store/context";
import { keptBytes, selectView } from "../store/state";
import { CheckIcon, FolderIcon, RefreshIcon, UpdateIcon } from "./icons";

export function GameActions({ game }: { game: CatalogueEntry }) {
  const t = useText();
  const actions = useActions();
  const view = useLauncherState(selectView);
  const busyAction = useLauncherState((state) => state.busyAction);
  const detailsLoading = useLauncherState((state) => state.detailsLoading);
  const running = useLauncherState((state) => Object.hasOwn(state.runningGames, game.id));
  const stopping = useLauncherState((state) => state.stoppingGameId === game.id);
  const language = useLauncherState((state) => state.currentLanguage);
  const resumeBytes = useLauncherState((state) => keptBytes(state, game.id));
  const busy = view.isBusy;
  const resumeLabel = resumeBytes !== null ? `${t("resume")} (${formatBytes(resumeBytes, language)} ${t("alreadyDownloaded")})` : null;
  const installLabel =
    busyAction === "install" ? t("installing") : resumeLabel ?? (view.isInstalled ? t("update") : t("install"));
  return (
    // while a game runs its row holds two more buttons: the lesser ones keep their icon and lend their words to the screen reader
    <div class={running ? "hero-actions hero-actions-centered hero-actions-running" : "hero-actions hero-actions-centered"}>
      {view.canInstall && (
        <button type="button" class="btn btn-primary" data-action="install" data-game={game.id} disabled={busy || running} onClick={() => actions.install()}>
          <UpdateIcon />
          {installLabel}
        </button>
      )}
      {resumeBytes !== null && busyAction !== "install" && (
        <button type="button" class="btn btn-ghost" data-action="discard" data-game={game.id} disabled={busy} onClick={() => actions.discardDownload()}>
          {t("discardDownload")}
        </button>
      )}
      {view.canPlay && (
        <button type="button" class="btn btn-play" data-action="play" data-game={game.id} disabled={busy || running} onClick={() => actions.launch()}>
          {running ? t("running") : busyAction === "launch" ? t("launching") : t("play")}
        </button>
      )}
      {running && (
        <button type="button" class="btn btn-stop" data-action="stop" data-game={game.id} disabled={stopping} onClick={() => actions.stop(game.id)}>
          {stopping ? t("stopping") : t("stop")}
        </button>
      )}
      <button type="button" class="btn btn-ghost btn-collapsible" data-action="refresh" data-game={game.id} disabled={busy || detailsLoading} onClick={() => actions.refresh()}>
        <RefreshIcon />
        <span class="btn-label">{busyAction === "refresh" || detailsLoading ? t("refreshing") : t("refresh")}</span>
      </button>
      <button type="button" class="btn btn-danger" data-action="delete" data-game={game.id} disabled={busy || running || !view.isInstalled} onClick={() => actions.remove()}>
        {busyAction === "delete" ? t("deleting") : t("delete")}
      </button>
      {view.isInstalled && (
        <button type="button" class="btn btn-ghost btn-collapsible" data-action="resources" data-game={game.id} disabled={busy} onClick={() => actions.openResources()}>
          <FolderIcon />
          <span class="btn-label">{t("resources")}</span>
        </button>
      )}
      {view.isInstalled && (
        <button type="button" class="btn btn-ghost btn-collapsible" data-action="verify" data-game={game.id} disabled={busy} onClick={() => actions.verify()}>
          <CheckIcon />
          <span class="btn-label">{busyAction === "verify" ? t("verifying") : t("verifyFiles")}</span>
        </button>
      )}
      {game.shopUrl && (
        <button
          type="button"
          class="btn btn-primary btn-collapsible"
          data-action="shop"
          disabled={busy}
          onClick={() => game.shopUrl && actions.openLink(game.shopUrl)}
        >
          <span aria-hidden="true">🛒</span> <span class="btn-label">{t("shopGame")}</span>
        </button>
      )}
    </div>
  );
}
