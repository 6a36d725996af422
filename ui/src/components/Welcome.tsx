import logo from "../assets/logo.png";
import { useActions, useLauncherState, useText } from "../store/context";
import { OfflinePanel } from "./OfflinePanel";

export function Welcome() {
  const t = useText();
  const actions = useActions();
  const offline = useLauncherState((state) => state.catalogueFailed);
  return (
    <section class="welcome-screen">
      {offline && <OfflinePanel />}
      <div class="welcome-card">
        <img class="welcome-logo" src={logo} alt="Corvelle" />
        <h1>{t("welcomeTitle")}</h1>
        <p>{t("welcomeSubtitle")}</p>
        <div class="welcome-tip">{t("welcomeTip")}</div>
        <div class="welcome-actions-block">
          <div class="welcome-actions-title">{t("welcomeActions")}</div>
          <div class="welcome-actions">
            <button type="button" class="btn btn-primary" onClick={actions.openShop}>
              {t("shop")}
            </button>
            <button type="button" class="btn btn-secondary" onClick={actions.openCommunity}>
              {t("discord")}
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
