import logo from "../assets/logo.png";
import { GameThumb } from "./GameThumb";
import { AboutButton } from "./About";
import { LANGUAGES, isLanguageCode } from "../logic/texts";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectBadges, selectFilteredGames, selectStatusText } from "../store/state";
import type { GameBadge } from "../logic/derive";
import type { TextKey } from "../logic/texts";

const BADGE_KEYS: Record<GameBadge, TextKey> = {
  running: "running",
  paused: "badgePaused",
  update: "badgeUpdate",
  installed: "badgeInstalled",
};

function Badge({ badge }: { badge: GameBadge }) {
  const t = useText();
  return (
    <span class={`game-badge game-badge-${badge}`} data-badge={badge}>
      {t(BADGE_KEYS[badge])}
    </span>
  );
}

export function Sidebar() {
  const t = useText();
  const actions = useActions();
  const language = useLauncherState((state) => state.currentLanguage);
  const games = useLauncherState(selectFilteredGames);
  const loading = useLauncherState((state) => state.catalogueLoading);
  const selectedGameId = useLauncherState((state) => state.selectedGameId);
  const searchText = useLauncherState((state) => state.searchText);
  const busy = useLauncherState((state) => state.busyAction !== "");
  const status = useLauncherState(selectStatusText);
  const badges = useLauncherState(selectBadges);
  return (
    <aside class="sidebar">
      <div class="brand">
        <img class="brand-logo" src={logo} alt="logo" />
        <div class="brand-title">Corvelle</div>
      </div>

      <input
        class="sidebar-search"
        type="text"
        value={searchText}
        placeholder={t("searchPlaceholder")}
        aria-label={t("searchPlaceholder")}
        disabled={busy}
        onInput={(event) => actions.changeSearch((event.currentTarget as HTMLInputElement).value)}
      />

      <button
        type="button"
        class={selectedGameId ? "home-entry" : "home-entry active"}
        disabled={busy}
        onClick={actions.goHome}
      >
        <span class="home-entry-icon" aria-hidden="true">
          ⌂
        </span>
        <span class="home-entry-text">{t("home")}</span>
      </button>

      <div class="library-block">
      <div class="sidebar-section-title">{t("library")}</div>

      <nav class="game-list" aria-label={t("library")}>
        {loading ? (
          <div class="empty-box">{t("loadingGames")}</div>
        ) : games.length === 0 ? (
          <div class="empty-box">{t("noGameFound")}</div>
        ) : (
          games.map((game) => (
            <button
              type="button"
              key={game.id}
              class={game.id === selectedGameId ? "game-list-item active" : "game-list-item"}
              aria-current={game.id === selectedGameId ? "true" : undefined}
              disabled={busy}
              onClick={() => actions.selectGame(game.id)}
            >
              <GameThumb game={game} />
              <span class="game-list-meta">
                <span class="game-list-head">
                  <span class="game-list-name">{game.name}</span>
                  {badges[game.id] && <Badge badge={badges[game.id]!} />}
                </span>
                <span class="game-list-desc">{game.shortDescription ?? t("gameAvailable")}</span>
              </span>
            </button>
          ))
        )}
      </nav>
      </div>

      <div class="sidebar-status" role="status" aria-live="polite">
        <div class="status-label">{t("statusTitle")}</div>
        <div class="status-value" title={status}>{status}</div>
      </div>

      <div class="sidebar-footer">
        <div class="language-footer-title">
          <span class="language-planet" aria-hidden="true">
            🌍
          </span>
          <span class="language-text">{t("language")}</span>
          <AboutButton />
        </div>
        <select
          class="language-footer-select"
          value={language}
          aria-label={t("language")}
          disabled={busy}
          onChange={(event) => {
            const code = (event.currentTarget as HTMLSelectElement).value;
            if (isLanguageCode(code)) actions.changeLanguage(code);
          }}
        >
          {LANGUAGES.map((language) => (
            <option key={language.code} value={language.code}>
              {language.label}
            </option>
          ))}
        </select>
      </div>
    </aside>
  );
}
