// A registry that cannot be read makes every game look not installed; this says why.
import { useLauncherState, useText } from "../store/context";

export const REGISTRY_FILE_NAME = "installed.json";

export function RegistryNotice() {
  const t = useText();
  const error = useLauncherState((state) => state.registryError);
  if (!error) return null;
  return (
    <div class="notice notice-warning registry-notice" role="alert">
      <div class="notice-title">
        {t("registryUnreadable")} (<code>{REGISTRY_FILE_NAME}</code>)
      </div>
      <code class="notice-detail">{error}</code>
      <div class="notice-hint">{t("registryUnreadableHint")}</div>
    </div>
  );
}
