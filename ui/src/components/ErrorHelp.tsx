// Beside the failure alert, the game page says what happened and what to do.
import { diskShortfall, type ErrorKind } from "../logic/errorHelp";
import { fill, type TextKey } from "../logic/texts";
import { formatBytes } from "../logic/units";
import { useActions, useLauncherState, useText, type TextLookup } from "../store/context";
import type { ActionError } from "../store/state";

const ADVICE: Record<Exclude<ErrorKind, "other" | "disk">, [title: TextKey, next: TextKey]> = {
  offline: ["errorOfflineTitle", "errorOfflineNext"],
  server: ["errorServerTitle", "errorServerNext"],
  files: ["errorFilesTitle", "errorFilesNext"],
  archive: ["errorArchiveTitle", "errorArchiveNext"],
  running: ["errorRunningTitle", "errorRunningNext"],
};

function advice(error: ActionError, t: TextLookup, language: string): [title: string, next: string] {
  if (error.kind === "other") return [t(error.failureKey), ""];
  if (error.kind === "disk") {
    const missing = diskShortfall(error.text);
    return [t("errorDiskTitle"), missing === null ? t("errorDiskNextUnknown") : fill(t("errorDiskNext"), { size: formatBytes(missing, language) })];
  }
  const [title, next] = ADVICE[error.kind];
  return [t(title), t(next)];
}

export function ErrorHelp({ gameId, canVerify }: { gameId: string; canVerify: boolean }) {
  const t = useText();
  const actions = useActions();
  const error = useLauncherState((state) => (state.actionError?.gameId === gameId ? state.actionError : null));
  const language = useLauncherState((state) => state.currentLanguage);
  const busy = useLauncherState((state) => state.busyAction !== "");
  if (!error) return null;
  const [title, next] = advice(error, t, language);
  const retryable = error.action === "install" && ["offline", "server", "disk", "archive"].includes(error.kind);
  return (
    <div class="error-help" role="alert" data-kind={error.kind}>
      <div class="error-help-text">
        <strong class="error-help-title">{title}</strong>
        {next && <span class="error-help-next">{next}</span>}
        <code class="error-help-detail">{error.text}</code>
      </div>
      <div class="error-help-actions">
        {error.kind === "files" && canVerify && (
          <button type="button" class="btn btn-primary btn-small" data-action="verify-from-error" data-game={gameId} disabled={busy} onClick={() => actions.verify()}>
            {t("verifyFiles")}
          </button>
        )}
        {retryable && (
          <button type="button" class="btn btn-secondary btn-small" data-action="retry-install" data-game={gameId} disabled={busy} onClick={() => actions.install()}>
            {t("retry")}
          </button>
        )}
        <button type="button" class="btn btn-ghost btn-small" data-action="dismiss-error" data-game={gameId} onClick={() => actions.dismissError()}>
          {t("dismiss")}
        </button>
      </div>
    </div>
  );
}
