import logo from "../assets/logo.png";
import type { TextKey } from "../logic/texts";

export function Welcome({ t, onShop, onCommunity }: { t: (key: TextKey) => string; onShop(): void; onCommunity(): void }) {
  return (
    <section class="welcome-screen">
      <div class="welcome-card">
        <img class="welcome-logo" src={logo} alt="Corvelle" />
        <h1>{t("welcomeTitle")}</h1>
        <p>{t("welcomeSubtitle")}</p>
        <div class="welcome-tip">{t("welcomeTip")}</div>
        <div class="welcome-actions-block">
          <div class="welcome-actions-title">{t("welcomeActions")}</div>
          <div class="welcome-actions">
            <button type="button" class="btn btn-primary" onClick={onShop}>
              {t("shop")}
            </button>
            <button type="button" class="btn btn-secondary" onClick={onCommunity}>
              {t("discord")}
            </button>
          </div>
        </div>
      </div>
    </section>
  );
}
