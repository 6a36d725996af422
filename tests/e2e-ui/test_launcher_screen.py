"""End-to-end: the launcher's own window under Xvfb, its page driven like a
player would through WebKitWebDriver, against the demo catalogue served by
its own tools: select a game, install it, play it, delete it."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from webdriver import Driver, WebDriverError  # noqa: E402

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
CATALOGUE_BASE_URL = os.environ.get("CORVELLE_EXPECTED_CATALOGUE_URL", "http://127.0.0.1:8741")
SCREENSHOT = os.environ.get("CORVELLE_E2E_SCREENSHOT")
TOOLS = os.path.join(ROOT, "tools", "demo-catalogue")
SKIP = 77
GAME = "Moss Keeper"
GAME_ID = "moss-keeper"
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"


def wait_for(what, check, seconds=120):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting for " + what)
        time.sleep(0.2)


def read_text(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


class Screen:
    """The page as a player sees it: elements found by what they show."""

    def __init__(self, session):
        self.session = session
        self.driver = session.driver
        self.alerts = []

    def _call(self, method, path, body=None):
        return self.driver.request(method, self.session.path + path, body)

    def open_dialog(self):
        try:
            return self._call("GET", "/alert/text")
        except WebDriverError:
            return None

    def answer_dialog(self, accept=True):
        self._call("POST", "/alert/accept" if accept else "/alert/dismiss", {})

    def run(self, script, *args):
        # an alert left open (for instance by the self-update) blocks scripts: note it and close it
        text = self.open_dialog()
        if text is not None:
            self.alerts.append(text)
            self.answer_dialog()
        return self.session.run(script, *args)

    def button(self, selector, label):
        found = self.run(
            """const [selector, label] = arguments;
               return Array.from(document.querySelectorAll(selector))
                 .find((el) => el.textContent.includes(label) && !el.disabled) || null;""",
            selector, label)
        return found

    def click(self, selector, label):
        element = wait_for(f"{selector} '{label}'", lambda: self.button(selector, label))
        self._call("POST", f"/element/{element[ELEMENT]}/click", {})

    def text(self, selector):
        return self.run("const el = document.querySelector(arguments[0]); return el ? el.textContent : null;", selector)

    def labels(self):
        return self.run("return Array.from(document.querySelectorAll('.hero-actions .btn')).map((b) => b.textContent)")


class LauncherScreenTest(unittest.TestCase):
    def test_install_play_delete(self):
        home = tempfile.mkdtemp(prefix="corvelle-e2e-ui-")
        catalogue = os.path.join(home, "catalogue")
        data_home = os.path.join(home, "data")
        state_home = os.path.join(home, "state")
        os.makedirs(data_home)
        os.makedirs(state_home)
        server = driver = session = None
        try:
            subprocess.run([sys.executable, os.path.join(TOOLS, "generate.py"), catalogue,
                            "--base-url", CATALOGUE_BASE_URL], check=True, stdout=subprocess.DEVNULL)
            port = urllib.parse.urlsplit(CATALOGUE_BASE_URL).port or 80
            server = subprocess.Popen([sys.executable, os.path.join(TOOLS, "serve.py"), "--dir", catalogue,
                                       "--port", str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if not server.stdout.readline():
                print(f"the launcher's catalogue address {CATALOGUE_BASE_URL} is taken: "
                      + server.stderr.read().decode(errors="replace"), file=sys.stderr)
                sys.exit(SKIP)

            env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home, XDG_STATE_HOME=state_home,
                       HOME=home)
            driver = Driver(env)
            session = driver.start_session(LAUNCHER)
            screen = Screen(session)
            wait_for("the library", lambda: screen.run("return document.querySelectorAll('.game-list-item').length") == 5)

            screen.click(".game-list-item", GAME)
            wait_for("the game page", lambda: screen.labels() == ["Installer", "Actualiser", "Supprimer", "🛒 Boutique"])
            screen.click(".hero-actions .btn-primary", "Installer")
            wait_for("Play after the install", lambda: "Jouer" in (screen.labels() or []), seconds=180)
            self.assertEqual(screen.text(".status-value"), f"{GAME} prêt")
            values = screen.run("return Array.from(document.querySelectorAll('.info-value')).map((v) => v.textContent)")
            self.assertEqual(values[:2] + values[-1:], ["2.1.0", "2.1.0", "MossKeeper/bin/game.sh"])
            # French units: "6,0 Mo", "512 ko"
            wait_for("the size on disk", lambda: (screen.text("[data-field=disk-size]") or "").endswith("o"))
            screen.click("[data-action=verify]", "Vérifier les fichiers")
            wait_for("the check of the installed files",
                     lambda: screen.text("[data-field=verify-result]") == "Tous les fichiers sont intacts.", seconds=60)
            game_folder = os.path.join(data_home, "CorvelleStudio", "Games", GAME_ID)
            self.assertTrue(os.access(os.path.join(game_folder, "bin", "game.sh"), os.X_OK))
            with open(os.path.join(data_home, "CorvelleStudio", "installed.json"), encoding="utf-8") as f:
                self.assertEqual(json.load(f)[GAME_ID]["version"], "2.1.0")

            screen.click(".hero-actions .btn-play", "Jouer")
            wait_for("the launch", lambda: screen.text(".status-value") == f"{GAME} lancé")
            log = os.path.join(state_home, "corvelle-demo-games.log")
            wait_for("the game to run", lambda: f"{GAME} 2.1.0 started" in read_text(log))
            if SCREENSHOT:
                os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
                session.screenshot(SCREENSHOT)

            screen.click(".hero-actions .btn-danger", "Supprimer")
            confirm = wait_for("the delete confirmation", screen.open_dialog, seconds=30)
            self.assertEqual(confirm, f"Supprimer ce jeu de ce PC ? {GAME}")
            screen.answer_dialog(accept=True)
            wait_for("Install after the delete", lambda: screen.labels() == ["Installer", "Actualiser", "Supprimer", "🛒 Boutique"])
            self.assertEqual(screen.text(".status-value"), f"{GAME} supprimé")
            self.assertFalse(os.path.exists(game_folder))
            self.assertEqual(screen.alerts, [])
        finally:
            if session:
                try:
                    session.close()
                except WebDriverError:
                    pass
            if driver:
                driver.close()
            if server:
                server.terminate()
                server.wait()
                server.stdout.close()
                server.stderr.close()
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
