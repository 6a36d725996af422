"""End-to-end: the launcher's own window under Xvfb with its catalogue server
down. The installed games stay on the welcome screen and one starts with
Play; when the server comes up, Retry fills the library without a restart."""
import json
import os
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, HERE)
from webdriver import Driver, WebDriverError  # noqa: E402
from test_launcher_screen import ELEMENT, Screen, read_text, wait_for  # noqa: E402

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
CATALOGUE_BASE_URL = os.environ.get("CORVELLE_EXPECTED_CATALOGUE_URL", "http://127.0.0.1:8741")
SCREENSHOT = os.environ.get("CORVELLE_E2E_SCREENSHOT")
TOOLS = os.path.join(ROOT, "tools", "demo-catalogue")
SKIP = 77
GAME_ID = "lantern-run"
PORT = urllib.parse.urlsplit(CATALOGUE_BASE_URL).port or 80
# Taken before unittest starts: a skip has to be the process's exit status,
# which unittest would turn into a failure.
held_catalogue_port = None


def hold_port(port):
    """Bound but never listening: every connection to the catalogue address is refused, as by a server that is down,
    and no other process can start one there meanwhile."""
    held = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    # connections of an earlier run still waiting out their close must not count as the address being taken
    held.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        held.bind(("127.0.0.1", port))
    except OSError:
        held.close()
        return None
    return held


def install_by_hand(data_home, played):
    """A game as the installer leaves it: its folder in the games root and its registry entry."""
    folder = os.path.join(data_home, "CorvelleStudio", "Games", GAME_ID)
    os.makedirs(folder)
    script = os.path.join(folder, "run.sh")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"#!/bin/sh\necho started >> '{played}'\n")
    os.chmod(script, os.stat(script).st_mode | stat.S_IXUSR)
    with open(os.path.join(data_home, "CorvelleStudio", "installed.json"), "w", encoding="utf-8") as f:
        json.dump({GAME_ID: {"version": "1.0.0", "exe_relative_path": "run.sh", "install_dir": folder}}, f)


class OfflinePlayTest(unittest.TestCase):
    def test_play_offline_then_retry(self):
        port = PORT
        held = held_catalogue_port
        self.assertIsNotNone(held)
        home = tempfile.mkdtemp(prefix="corvelle-e2e-offline-")
        data_home = os.path.join(home, "data")
        played = os.path.join(home, "played.log")
        install_by_hand(data_home, played)
        server = driver = session = None
        try:
            env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home,
                       XDG_STATE_HOME=os.path.join(home, "state"), HOME=home)
            driver = Driver(env)
            session = driver.start_session(LAUNCHER)
            screen = Screen(session)
            wait_for("the installed games panel", lambda: screen.run(
                "return Array.from(document.querySelectorAll('.installed-name')).map((n) => n.textContent)") == [GAME_ID])
            self.assertEqual(screen.text(".game-list .empty-box"), "Aucun jeu trouvé")
            self.assertEqual(screen.text(".offline-notice h2"), "Hors ligne")

            screen.click(".installed-item .btn-play", "Jouer")
            wait_for("the game to run", lambda: "started" in read_text(played), seconds=60)
            wait_for("the launch", lambda: screen.text(".status-value") == f"{GAME_ID} lancé")
            if SCREENSHOT:
                os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
                session.screenshot(SCREENSHOT)

            # the server comes up where the held address was
            catalogue = os.path.join(home, "catalogue")
            subprocess.run([sys.executable, os.path.join(TOOLS, "generate.py"), catalogue, "--base-url", CATALOGUE_BASE_URL],
                           check=True, stdout=subprocess.DEVNULL)
            held.close()
            held = None
            server = subprocess.Popen([sys.executable, os.path.join(TOOLS, "serve.py"), "--dir", catalogue, "--port", str(port)],
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if not server.stdout.readline():
                self.fail("the demo catalogue could not take back its address: " + server.stderr.read().decode(errors="replace"))
            screen.click(".offline-notice .btn", "Réessayer")
            wait_for("the library", lambda: screen.run("return document.querySelectorAll('.game-list-item').length") == 5)
            self.assertEqual(screen.run("return document.querySelectorAll('.offline-panel').length"), 0)
            # the only alert was the self-update's, which cannot reach the server either
            self.assertTrue(all(text.startswith("Erreur update: ") for text in screen.alerts), screen.alerts)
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
            if held:
                held.close()
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    held_catalogue_port = hold_port(PORT)
    if held_catalogue_port is None:
        print(f"the launcher's catalogue address {CATALOGUE_BASE_URL} is taken", file=sys.stderr)
        sys.exit(SKIP)
    unittest.main(verbosity=2)
