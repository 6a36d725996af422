// Under the banner: what to do after a failed action, and the last file check.
import type { VerifyReport } from "../bridge";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectView } from "../store/state";
import { ErrorHelp } from "./ErrorHelp";

export function GameNotices({ gameId }: { gameId: string }) {
  const installed = useLauncherState((state) => selectView(state).isInstalled);
  const busy = useLauncherState((state) => state.busyAction !== "");
  const running = useLauncherState((state) => Object.hasOwn(state.runningGames, gameId));
  const verifyResult = useLauncherState((state) => (state.verifyResult?.gameId === gameId ? state.verifyResult : null));
  return (
    <div class="game-notices">
      <ErrorHelp gameId={gameId} canVerify={installed} />
      {verifyResult && installed && <VerifyResultPanel result={verifyResult} gameId={gameId} disabled={busy || running} />}
    </div>
  );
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
