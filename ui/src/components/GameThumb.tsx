import { useState } from "preact/hooks";
import { thumbnailInitials } from "../logic/derive";

export function GameThumb({ game }: { game: { name: string; icon?: string } }) {
  // an icon that cannot be loaded gets the same tile as a game without one
  const [broken, setBroken] = useState(false);
  return (
    <div class="game-thumb">
      {game.icon && !broken ? (
        <img src={game.icon} alt={game.name} loading="lazy" onError={() => setBroken(true)} />
      ) : (
        <div class="game-thumb-fallback" aria-hidden="true">
          {thumbnailInitials(game.name)}
        </div>
      )}
    </div>
  );
}
