// The game's first four screenshots.
import { useState } from "preact/hooks";
import { EMPTY } from "./GameInformation";

export function GameScreenshots({ screenshots }: { screenshots: string[] | undefined }) {
  const shown = (screenshots ?? []).slice(0, 4);
  return (
    <section class="panel">
      <div class="panel-header">
        <h2>Aperçu</h2>
      </div>
      {shown.length > 0 ? (
        <div class="screens-grid">
          {shown.map((url, index) => (
            <ScreenCard key={`${index}-${url}`} url={url} index={index} />
          ))}
        </div>
      ) : (
        <div class="empty-box">{EMPTY}</div>
      )}
    </section>
  );
}

/** A picture that cannot load (offline, gone) leaves a quiet placeholder, not a broken-image icon. */
function ScreenCard({ url, index }: { url: string; index: number }) {
  const [broken, setBroken] = useState(false);
  return (
    <div class="screen-card">
      {broken ? (
        <div class="screen-placeholder" role="img" aria-label={`screenshot-${index}`} />
      ) : (
        <img src={url} alt={`screenshot-${index}`} loading="lazy" onError={() => setBroken(true)} />
      )}
    </div>
  );
}
