// The game page's banner: its name, its actions, the running install or file
// check, and the notice of details that did not load.
import { useRef, useState } from "preact/hooks";
import type { CatalogueEntry } from "../logic/catalogue";
import { useActions, useLauncherState, useText } from "../store/context";
import { selectDetailsFailed } from "../store/state";
import { GameActions } from "./GameActions";
import { RefreshIcon } from "./icons";
import { GameInstallProgress, GameVerifyProgress } from "./Progress";
import { useFocusAfterBusy, useFocusAfterStop } from "./useFocusAfterBusy";

export function GameHero({ game }: { game: CatalogueEntry }) {
  const t = useText();
  const heroContent = useRef<HTMLDivElement>(null);
  useFocusAfterBusy(heroContent);
  const running = useLauncherState((state) => Object.hasOwn(state.runningGames, game.id));
  useFocusAfterStop(heroContent, game.id, running, ["refresh"]);
  return (
    <section class="hero">
      <div class="hero-overlay" />
      <HeroBanner game={game} />
      <div class="hero-content hero-content-centered" ref={heroContent}>
        <h1>{game.name}</h1>
        <p>{game.shortDescription ?? t("defaultGameDescription")}</p>
        <GameActions game={game} />
        <GameInstallProgress gameId={game.id} />
        <GameVerifyProgress gameId={game.id} />
        <DetailsError />
      </div>
    </section>
  );
}

/** A banner that cannot load leaves the built-in gradient. */
function HeroBanner({ game }: { game: CatalogueEntry }) {
  const [brokenBanner, setBrokenBanner] = useState("");
  return game.banner && brokenBanner !== game.banner ? (
    <img class="hero-bg" src={game.banner} alt={game.name} onError={() => setBrokenBanner(game.banner ?? "")} />
  ) : (
    <div class="hero-bg hero-gradient" />
  );
}

function DetailsError() {
  const t = useText();
  const actions = useActions();
  const failed = useLauncherState(selectDetailsFailed);
  const busy = useLauncherState((state) => state.busyAction !== "");
  const detailsLoading = useLauncherState((state) => state.detailsLoading);
  if (!failed) return null;
  return (
    <div class="details-error" role="alert">
      <span class="details-error-text">{t("detailsUnavailable")}</span>
      <button type="button" class="btn btn-ghost btn-small" data-action="retry-details" disabled={busy || detailsLoading} onClick={() => actions.refresh()}>
        <RefreshIcon />
        {t("retry")}
      </button>
    </div>
  );
}
