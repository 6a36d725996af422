// The launcher says who it is: its version in the side bar's About dialog,
// and once after a self-update, which version it now is.
import { useEffect, useRef, useState } from "preact/hooks";
import logo from "../assets/logo.png";
import { fill } from "../logic/texts";
import { useActions, useLauncherState, useText } from "../store/context";

export function AboutButton() {
  const t = useText();
  const version = useLauncherState((state) => state.launcherVersion);
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" class="about-entry" data-action="about" onClick={() => setOpen(true)}>
        <span class="about-entry-text">{t("about")}</span>
        {version && <span class="about-entry-version">{`v${version}`}</span>}
      </button>
      {open && <AboutDialog version={version} onClose={() => setOpen(false)} />}
    </>
  );
}

function AboutDialog({ version, onClose }: { version: string; onClose: () => void }) {
  const t = useText();
  const dialog = useRef<HTMLDialogElement>(null);
  useEffect(() => {
    dialog.current?.showModal();
  }, []);
  return (
    <dialog class="about-dialog" ref={dialog} aria-labelledby="about-title" onClose={onClose}>
      <img class="about-logo" src={logo} alt="" />
      <h2 id="about-title">Corvelle Launcher</h2>
      <p class="about-version" data-field="launcher-version">
        {fill(t("launcherVersionLabel"), { version: version || "—" })}
      </p>
      <form method="dialog">
        {/* the only button, so Enter and Escape both just close */}
        <button type="submit" class="btn btn-secondary" autofocus>
          {t("dismiss")}
        </button>
      </form>
    </dialog>
  );
}

export function UpdatedNotice() {
  const t = useText();
  const actions = useActions();
  const version = useLauncherState((state) => state.updatedTo);
  if (!version) return null;
  return (
    <div class="notice notice-success updated-notice" role="status">
      <span class="notice-title">{fill(t("updatedTo"), { version })}</span>
      <button type="button" class="btn btn-ghost btn-small" data-action="dismiss-updated" onClick={() => actions.dismissUpdated()}>
        {t("dismiss")}
      </button>
    </div>
  );
}
