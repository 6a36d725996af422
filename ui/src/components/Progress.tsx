// The hero's progress bars: an install's current phase, or a file check.
import type { VerifyProgress } from "../bridge";
import { progressDetails, type ProgressView } from "../logic/progress";
import { fill, type TextKey } from "../logic/texts";
import { formatBytes, formatPercent } from "../logic/units";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectInstallProgressOf } from "../store/state";

const PHASE_KEYS: Record<ProgressView["phase"], TextKey> = {
  download: "progressDownload",
  verify: "progressVerify",
  unpack: "progressUnpack",
};

function Bar({ label, share }: { label: string; share: number | null }) {
  const percent = share === null ? null : Math.round(share * 100);
  return (
    <div
      class={percent === null ? "install-progress-track indeterminate" : "install-progress-track"}
      role="progressbar"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={percent ?? undefined}
    >
      <div class="install-progress-fill" style={percent === null ? undefined : { width: `${percent}%` }} />
    </div>
  );
}

export function VerifyProgressBar({ progress }: { progress: VerifyProgress }) {
  const t = useText();
  const language = useLauncherState((state) => state.currentLanguage);
  const share = progress.bytesTotal > 0 ? progress.bytesDone / progress.bytesTotal : null;
  return (
    <div class="install-progress" data-field="verify-progress">
      <div class="install-progress-caption">
        <span class="install-progress-phase">{t("progressVerify")}</span>
        <span class="install-progress-details">
          {`${progress.filesDone} / ${progress.filesTotal} ${t("progressFiles")} · ${formatBytes(progress.bytesDone, language)}`}
          {share !== null ? ` · ${formatPercent(share, language)}` : ""}
        </span>
      </div>
      <Bar label={t("progressVerify")} share={share} />
    </div>
  );
}

export function InstallProgressBar({ progress }: { progress: ProgressView }) {
  const t = useText();
  const actions = useActions();
  const language = useLauncherState((state) => state.currentLanguage);
  const phase = progress.reconnect
    ? fill(t("reconnecting"), { attempt: progress.reconnect.attempt, attempts: progress.reconnect.attempts })
    : t(PHASE_KEYS[progress.phase]);
  return (
    <div class="install-progress" data-phase={progress.phase}>
      <div class="install-progress-caption">
        <span class="install-progress-phase" role="status">
          {phase}
        </span>
        <span class="install-progress-details">{progressDetails(progress, language, { files: t("progressFiles"), left: t("progressLeft") })}</span>
        {progress.phase === "download" && (
          <button type="button" class="btn btn-ghost install-pause" data-action="pause" onClick={() => actions.pause()}>
            {t("pause")}
          </button>
        )}
      </div>
      <Bar label={t(PHASE_KEYS[progress.phase])} share={progress.bar} />
    </div>
  );
}

/** A game's install bar, while that game's install runs; it alone draws again at each progress event. */
export function GameInstallProgress({ gameId }: { gameId: string }) {
  const progress = useLauncherState((state) => selectInstallProgressOf(state, gameId));
  return progress && <InstallProgressBar progress={progress} />;
}

/** A game's file-check bar, while that game's files are checked. */
export function GameVerifyProgress({ gameId }: { gameId: string }) {
  const progress = useLauncherState((state) => (state.busyAction === "verify" && state.verifyProgress?.gameId === gameId ? state.verifyProgress : null));
  return progress && <VerifyProgressBar progress={progress} />;
}
