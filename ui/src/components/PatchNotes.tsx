// The selected game's patch notes, newest first, in the interface language.
import { useLauncherState, useText } from "../store/context";
import { selectPatchNoteList } from "../store/state";

export function PatchNotes() {
  const t = useText();
  const patchNotes = useLauncherState(selectPatchNoteList);
  return (
    <section class="panel">
      <div class="panel-header">
        <h2>{t("patchNotes")}</h2>
      </div>
      {patchNotes.length === 0 ? (
        <div class="empty-box">{t("noPatchNotes")}</div>
      ) : (
        <div class="patch-list">
          {patchNotes.map((item, index) => (
            <div class="patch-card" key={`${index}-${item.version}`}>
              <div class="patch-head">
                <span class="patch-version">{"v" + item.version}</span>
              </div>
              <ul class="patch-notes">
                {item.notes.map((note, noteIndex) => (
                  <li key={noteIndex}>{note}</li>
                ))}
              </ul>
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
