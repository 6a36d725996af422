// The selected game's page. Each part subscribes to the state it shows, so an
// install's progress draws its bar again and nothing else.
import type { CatalogueEntry } from "../logic/catalogue";
import { GameHero } from "./GameHero";
import { GameInformation } from "./GameInformation";
import { GameNotices } from "./GameNotices";
import { GameScreenshots } from "./GameScreenshots";
import { PatchNotes } from "./PatchNotes";

export function GamePage({ game }: { game: CatalogueEntry }) {
  return (
    <article class="game-page">
      <GameHero game={game} />

      {/* below the hero, so that a long result never moves its buttons over the banner */}
      <GameNotices gameId={game.id} />

      <div class="dashboard-grid">
        <div class="left-column">
          <GameInformation gameId={game.id} />
          <GameScreenshots screenshots={game.screenshots} />
        </div>

        <div class="right-column">
          <PatchNotes />
        </div>
      </div>
    </article>
  );
}
