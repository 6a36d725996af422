// The game's versions, playtime, sizes and executable.
import { formatLastPlayed, formatPlaytime } from "../logic/playtime";
import { displayPath, formatBytes } from "../logic/units";
import { useLauncherState, useText } from "../store/context";
import { selectView, selectedManifest } from "../store/state";

/** What a panel shows for a value it does not have. */
export const EMPTY = "—";

function orDash(value: unknown): string {
  return typeof value === "string" && value !== "" ? value : EMPTY;
}

export function GameInformation({ gameId }: { gameId: string }) {
  const t = useText();
  const view = useLauncherState(selectView);
  const manifest = useLauncherState(selectedManifest);
  const language = useLauncherState((state) => state.currentLanguage);
  const playStat = useLauncherState((state) => (Object.hasOwn(state.playStats, gameId) ? state.playStats[gameId] : null));
  const diskSize = useLauncherState((state) => (Object.hasOwn(state.diskSizes, gameId) ? state.diskSizes[gameId] : null));
  const downloadSize = useLauncherState((state) => (Object.hasOwn(state.downloadSizes, gameId) ? state.downloadSizes[gameId] : null));
  return (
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
  );
}
