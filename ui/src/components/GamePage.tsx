import { useRef, useState } from "preact/hooks";
import type { CatalogueEntry } from "../logic/catalogue";
import { formatLastPlayed, formatPlaytime } from "../logic/playtime";
import { displayPath, formatBytes } from "../logic/units";
import type { VerifyReport } from "../bridge";
import { InstallProgressBar, VerifyProgressBar } from "./Progress";
import { ErrorHelp } from "./ErrorHelp";
import { useActions, useLauncherState, useText, type TextLookup } from "../store/context";
import { keptBytes, selectDetailsFailed, selectPatchNoteList, selectView, selectedManifest } from "../store/state";
import { CheckIcon, FolderIcon, RefreshIcon, UpdateIcon } from "./icons";
import { useFocusAfterBusy, useFocusAfterStop } from "./useFocusAfterBusy";

const EMPTY = "—";

function orDash(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : EMPTY;
}

/** All good, or the damaged and missing files with the Repair button. */
function VerifyResultPanel({ result, gameId, disabled }: { result: VerifyReport; gameId: string; disabled: boolean }) {
  const t = useText();
  const actions = useActions();
  const busyAction = useLauncherState((state) => state.busyAction);
  if (result.damaged.length === 0 && result.missing.length === 0) {
    return (
      <div class="verify-result verify-ok" role="status" data-field="verify-result">
        {t("filesIntact")}
      </div>
    );
  }
  const files = [...result.damaged.map((path) => ({ path, missing: false })), ...result.missing.map((path) => ({ path, missing: true }))].sort((a, b) =>
    a.path < b.path ? -1 : a.path > b.path ? 1 : 0,
  );
  return (
    <div class="verify-result verify-damaged" role="alert" data-field="verify-result">
      <span class="verify-result-title">{t("filesDamaged")}</span>
      <ul class="verify-files">
        {files.map((file) => (
          <li key={file.path}>
            {file.path}
            {file.missing ? ` (${t("fileMissing")})` : ""}
          </li>
        ))}
      </ul>
      <button type="button" class="btn btn-primary btn-small" data-action="repair" data-game={gameId} disabled={disabled} onClick={() => actions.repair()}>
        {busyAction === "repair" ? t("repairing") : t("repair")}
      </button>
    </div>
  );
}

/** A picture that cannot load (offline, gone) leaves a quiet placeholder, not a broken-image icon. */
function ScreenCard({ url, index }: { url: string; index: number }) {
  const [broken, setBroken] = useState(false);
  return (
    <div class="screen-card">
      {broken ? (
        <div class="screen-placeholder" role="img" aria-label={`screenshot-${index}`} />
      ) : (
        <img src={url} alt={`screenshot-${index}`} loading="lazy" onError={() => setBroken(true)} />
      )}
    </div>
  );
}

export function GamePage({ game }: { game: CatalogueEntry }) {
  const t: TextLookup = useText();
  const actions = useActions();
  const view = useLauncherState(selectView);
  const manifest = useLauncherState(selectedManifest);
  const patchNotes = useLauncherState(selectPatchNoteList);
  const busyAction = useLauncherState((state) => state.busyAction);
  const detailsLoading = useLauncherState((state) => state.detailsLoading);
  const detailsFailed = useLauncherState(selectDetailsFailed);
  const heroContent = useRef<HTMLDivElement>(null);
  useFocusAfterBusy(heroContent);
  const progress = useLauncherState((state) =>
    state.busyAction === "install" && state.progress?.gameId === game.id ? state.progress : null,
  );
  const [brokenBanner, setBrokenBanner] = useState("");
  const busy = view.isBusy;
  const running = useLauncherState((state) => Object.hasOwn(state.runningGames, game.id));
  useFocusAfterStop(heroContent, game.id, running, ["refresh"]);
  const stopping = useLauncherState((state) => state.stoppingGameId === game.id);
  const playStat = useLauncherState((state) => (Object.hasOwn(state.playStats, game.id) ? state.playStats[game.id] : null));
  const language = useLauncherState((state) => state.currentLanguage);
  const screenshots = (game.screenshots ?? []).slice(0, 4);
  const resumeBytes = useLauncherState((state) => keptBytes(state, game.id));
  const resumeLabel = resumeBytes !== null ? `${t("resume")} (${formatBytes(resumeBytes, language)} ${t("alreadyDownloaded")})` : null;
  const verifyProgress = useLauncherState((state) => (state.verifyProgress?.gameId === game.id ? state.verifyProgress : null));
  const verifyResult = useLauncherState((state) => (state.verifyResult?.gameId === game.id ? state.verifyResult : null));
  const diskSize = useLauncherState((state) => (Object.hasOwn(state.diskSizes, game.id) ? state.diskSizes[game.id] : null));
  const downloadSize = useLauncherState((state) => (Object.hasOwn(state.downloadSizes, game.id) ? state.downloadSizes[game.id] : null));
  const installLabel =
    busyAction === "install" ? t("installing") : resumeLabel ?? (view.isInstalled ? t("update") : t("install"));
  return (
    <article class="game-page">
      <section class="hero">
        <div class="hero-overlay" />
        {game.banner && brokenBanner !== game.banner ? (
          <img class="hero-bg" src={game.banner} alt={game.name} onError={() => setBrokenBanner(game.banner ?? "")} />
        ) : (
          <div class="hero-bg hero-gradient" />
        )}
        <div class="hero-content hero-content-centered" ref={heroContent}>
          <h1>{game.name}</h1>
          <p>{game.shortDescription ?? t("defaultGameDescription")}</p>
          {/* while a game runs its row holds two more buttons: the lesser ones keep their icon and lend their words to the screen reader */}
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
          {progress && <InstallProgressBar progress={progress} />}
          {busyAction === "verify" && verifyProgress && <VerifyProgressBar progress={verifyProgress} />}
          {detailsFailed && (
            <div class="details-error" role="alert">
              <span class="details-error-text">{t("detailsUnavailable")}</span>
              <button type="button" class="btn btn-ghost btn-small" data-action="retry-details" disabled={busy || detailsLoading} onClick={() => actions.refresh()}>
                <RefreshIcon />
                {t("retry")}
              </button>
            </div>
          )}
        </div>
      </section>

      {/* below the hero, so that a long result never moves its buttons over the banner */}
      <div class="game-notices">
        <ErrorHelp gameId={game.id} canVerify={view.isInstalled} />
        {verifyResult && view.isInstalled && <VerifyResultPanel result={verifyResult} gameId={game.id} disabled={busy || running} />}
      </div>

      <div class="dashboard-grid">
        <div class="left-column">
          <section class="panel">
            <div class="panel-header">
              <h2>{t("information")}</h2>
            </div>
            <div class="info-grid">
              <div class="info-card">
                <div class="info-label">{t("remoteVersionLabel")}</div>
                <div class="info-value">{orDash(view.remoteGameVersion)}</div>
              </div>
              <div class="info-card">
                <div class="info-label">{t("localVersionLabel")}</div>
                <div class="info-value">{orDash(view.localGameVersion)}</div>
              </div>
              {/* a game never played here has no playtime to show */}
              {playStat && (
                <>
                  <div class="info-card">
                    <div class="info-label">{t("playtime")}</div>
                    <div class="info-value" data-field="playtime">{formatPlaytime(playStat.seconds, language)}</div>
                  </div>
                  <div class="info-card">
                    <div class="info-label">{t("lastPlayed")}</div>
                    <div class="info-value" data-field="last-played">{orDash(formatLastPlayed(playStat.lastPlayed, language))}</div>
                  </div>
                </>
              )}
              {view.isInstalled && diskSize !== null && (
                <div class="info-card">
                  <div class="info-label">{t("diskSize")}</div>
                  <div class="info-value" data-field="disk-size">{formatBytes(diskSize, language)}</div>
                </div>
              )}
              {(!view.isInstalled || view.hasUpdate) && downloadSize !== null && (
                <div class="info-card">
                  <div class="info-label">{t("downloadSize")}</div>
                  <div class="info-value" data-field="download-size">{formatBytes(downloadSize, language)}</div>
                </div>
              )}
              <div class="info-card info-card-full">
                <div class="info-label">{t("executable")}</div>
                <div class="info-value">{orDash(typeof manifest?.exe === "string" ? displayPath(manifest.exe) : "")}</div>
              </div>
            </div>
          </section>

          <section class="panel">
            <div class="panel-header">
              <h2>Aperçu</h2>
            </div>
            {screenshots.length > 0 ? (
              <div class="screens-grid">
                {screenshots.map((url, index) => (
                  <ScreenCard key={`${index}-${url}`} url={url} index={index} />
                ))}
              </div>
            ) : (
              <div class="empty-box">{EMPTY}</div>
            )}
          </section>
        </div>

        <div class="right-column">
          <section class="panel">
            <div class="panel-header">
              <h2>{t("patchNotes")}</h2>
            </div>
            {patchNotes.length === 0 ? (
              <div class="empty-box">{t("noPatchNotes")}</div>
            ) : (
              <div class="patch-list">
                {patchNotes.map((item, index) => (
                  <div class="patch-card" key={`${index}-${item.version}`}>
                    <div class="patch-head">
                      <span class="patch-version">{"v" + item.version}</span>
                    </div>
                    <ul class="patch-notes">
                      {item.notes.map((note, noteIndex) => (
                        <li key={noteIndex}>{note}</li>
                      ))}
                    </ul>
                  </div>
                ))}
              </div>
            )}
          </section>
        </div>
      </div>
    </article>
  );
}
