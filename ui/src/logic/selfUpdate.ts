// Once per start: look for a newer launcher, fetch it, hand over to it.
import type { FoundUpdate, UpdaterDownloadEvent, UpdaterWaiting } from "../bridge";
import { errorText } from "../bridge";

import type { StatusLine } from "../store/state";

export interface SelfUpdateDeps {
  check(): Promise<FoundUpdate | null>;
  downloadAndInstall(): Promise<unknown>;
  restart(): Promise<unknown>;
  listen(eventName: string, handler: (payload: unknown) => void): () => void;
  setStatus(text: string | StatusLine): void;
  /** A text of the launcher's own, which follows the interface language. */
  waitingText(): string | StatusLine;
  alert(text: string): void;
  console: Pick<Console, "error">;
}

export const UPDATE_ERROR_PREFIX = "Erreur update: ";
// French in every interface language, like the other self-update statuses.
export const PACKAGE_MANAGER_UPDATE_PREFIX = "Mise à jour disponible avec le gestionnaire de paquets : ";

export async function runSelfUpdate(deps: SelfUpdateDeps): Promise<void> {
  const stopListening: Array<() => void> = [];
  try {
    const update = await deps.check();
    if (!update) return;
    if (update.packageManager) {
      deps.setStatus(PACKAGE_MANAGER_UPDATE_PREFIX + update.version);
      return;
    }
    deps.setStatus("Mise à jour trouvée : " + update.version);
    let received = 0;
    let total = 0;
    stopListening.push(
      deps.listen("updater-download", (payload) => {
        const event = payload as UpdaterDownloadEvent;
        if (event.event === "started") {
          total = typeof event.contentLength === "number" ? event.contentLength : 0;
          deps.setStatus("Téléchargement de la mise à jour...");
        } else if (event.event === "progress") {
          received += event.chunkLength;
          deps.setStatus(`Téléchargement : ${received}/${total}`);
        } else if (event.event === "finished") {
          deps.setStatus("Téléchargement terminé");
        }
      }),
      deps.listen("updater-waiting", (payload) => {
        if ((payload as UpdaterWaiting).runningInstalls > 0) deps.setStatus(deps.waitingText());
      }),
    );
    await deps.downloadAndInstall();
    deps.setStatus("Installation de la mise à jour...");
    await deps.restart();
  } catch (error) {
    deps.console.error("UPDATE LAUNCHER ERROR =", error);
    deps.alert(UPDATE_ERROR_PREFIX + errorText(error));
  } finally {
    for (const stop of stopListening) stop();
  }
}
