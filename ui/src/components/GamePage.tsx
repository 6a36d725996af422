import { useState } from "preact/hooks";
import type { CatalogueEntry, Manifest, PatchNoteItem } from "../logic/catalogue";
import type { BusyAction, GameView } from "../logic/derive";
import { formatBytes, type ProgressView } from "../logic/progress";
import type { TextKey } from "../logic/texts";

const EMPTY = "—";

interface GamePageProps {
  t: (key: TextKey) => string;
  game: CatalogueEntry;
  view: GameView;
  manifest: Manifest | null;
  patchNotes: PatchNoteItem[];
  busyAction: BusyAction;
  detailsLoading: boolean;
  progress: ProgressView | null;
  resumeBytes?: number; // a paused install left this much downloaded
  onInstall(): void;
  onPause(): void;
  onPlay(): void;
  onRefresh(): void;
  onDelete(): void;
  onResources(): void;
  onOpenLink(url: string): void;
}

function orDash(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : EMPTY;
}

const PHASE_KEYS: Record<ProgressView["phase"], TextKey> = {
  download: "progressDownload",
  verify: "progressVerify",
  unpack: "progressUnpack",
};

function InstallProgressBar({ t, progress, onPause }: { t: (key: TextKey) => string; progress: ProgressView; onPause(): void }) {
  const percent = progress.fraction === null ? null : Math.round(progress.fraction * 100);
  const timeLeft = progress.timeLeft ? `${progress.timeLeft} ${t("progressLeft")}` : "";
  const details =
    progress.phase === "unpack"
      ? `${progress.entries} ${t("progressFiles")}`
      : [progress.bytes, progress.speed, timeLeft].filter(Boolean).join(" · ");
  return (
    <div class="install-progress">
      <div class="install-progress-caption">
        <span class="install-progress-phase">{t(PHASE_KEYS[progress.phase])}</span>
        <span class="install-progress-details">
          {details}
          {percent !== null ? ` · ${percent} %` : ""}
        </span>
        {progress.phase === "download" && (
          <button type="button" class="btn btn-ghost install-pause" onClick={onPause}>
            {t("pause")}
          </button>
        )}
      </div>
      <div
        class={percent === null ? "install-progress-track indeterminate" : "install-progress-track"}
        role="progressbar"
        aria-label={t(PHASE_KEYS[progress.phase])}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={percent ?? undefined}
      >
        <div class="install-progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
      </div>
    </div>
  );
}

export function GamePage(props: GamePageProps) {
  const { t, game, view, busyAction, detailsLoading } = props;
  const [brokenBanner, setBrokenBanner] = useState("");
  const busy = view.isBusy;
  const screenshots = (game.screenshots ?? []).slice(0, 4);
  const resumeLabel =
    props.resumeBytes !== undefined ? `${t("resume")} (${formatBytes(props.resumeBytes)} ${t("alreadyDownloaded")})` : null;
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
        <div class="hero-content hero-content-centered">
          <h1>{game.name}</h1>
          <p>{game.shortDescription ?? t("defaultGameDescription")}</p>
          <div class="hero-actions hero-actions-centered">
            {view.canInstall && (
              <button type="button" class="btn btn-primary" disabled={busy} onClick={props.onInstall}>
                {installLabel}
              </button>
            )}
            {view.canPlay && (
              <button type="button" class="btn btn-play" disabled={busy} onClick={props.onPlay}>
                {busyAction === "launch" ? t("launching") : t("play")}
              </button>
            )}
            <button type="button" class="btn btn-ghost" disabled={busy || detailsLoading} onClick={props.onRefresh}>
              {busyAction === "refresh" || detailsLoading ? t("refreshing") : t("refresh")}
            </button>
            <button type="button" class="btn btn-danger" disabled={busy || !view.isInstalled} onClick={props.onDelete}>
              {busyAction === "delete" ? t("deleting") : t("delete")}
            </button>
            {view.isInstalled && (
              <button type="button" class="btn btn-ghost" disabled={busy} onClick={props.onResources}>
                {t("resources")}
              </button>
            )}
            {game.shopUrl && (
              <button
                type="button"
                class="btn btn-primary"
                disabled={busy}
                onClick={() => game.shopUrl && props.onOpenLink(game.shopUrl)}
              >
                {"🛒 " + t("shopGame")}
              </button>
            )}
          </div>
          {props.progress && <InstallProgressBar t={t} progress={props.progress} onPause={props.onPause} />}
        </div>
      </section>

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
              <div class="info-card info-card-full">
                <div class="info-label">{t("executable")}</div>
                <div class="info-value">{orDash(props.manifest?.exe)}</div>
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
                  <div class="screen-card" key={`${index}-${url}`}>
                    <img src={url} alt={`screenshot-${index}`} loading="lazy" />
                  </div>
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
            {props.patchNotes.length === 0 ? (
              <div class="empty-box">{t("noPatchNotes")}</div>
            ) : (
              <div class="patch-list">
                {props.patchNotes.map((item, index) => (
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
