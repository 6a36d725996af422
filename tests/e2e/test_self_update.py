"""End-to-end self-update: a copy of the launcher, started through
WebKitWebDriver under Xvfb, finds a newer signed release in the demo
catalogue, downloads and verifies it, replaces its own executable with it
and comes back as the new version. A release signed with another key is
refused and leaves the executable alone.

The update endpoint is compiled into the launcher, so the catalogue is served
on that endpoint's port; when something else holds it the test is skipped
(exit code 77)."""
import filecmp
import functools
import http.server
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

from session_bus import instance_owner_pid
from webdriver import Driver

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
NEXT_LAUNCHER = os.environ["CORVELLE_NEXT_LAUNCHER"]
NEXT_VERSION = os.environ.get("CORVELLE_NEXT_VERSION", "2.0.1")
ENDPOINT = os.environ.get("CORVELLE_UPDATE_ENDPOINT", "http://127.0.0.1:8741/launcher/latest.json")
SOURCE_DIR = os.environ["CORVELLE_SOURCE_DIR"]
BUILD_DIR = os.environ["CORVELLE_BUILD_DIR"]
SKIP = 77

sys.path.insert(0, os.path.join(SOURCE_DIR, "tools", "demo-catalogue"))
from serve import CatalogueHandler  # noqa: E402

# Generous bound for a failure to show up as a failure rather than a hang;
# every wait below ends as soon as its condition holds.
DEADLINE_SECONDS = 60


def processes_running(path):
    """Pids whose executable is the file now at `path` (a process whose file
    was renamed over shows as "path (deleted)" and is not counted)."""
    pids = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if os.readlink(f"/proc/{entry}/exe") == path:
                    pids.append(int(entry))
            except OSError:
                pass
    return pids


def make_release(catalogue, build_dir, base_url):
    subprocess.run([os.path.join(SOURCE_DIR, "tools", "demo-catalogue", "make-release.sh"),
                    catalogue, NEXT_VERSION, build_dir, base_url],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


class SelfUpdateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="corvelle-e2e-update-")
        cls.catalogue = os.path.join(cls.home, "catalogue")
        endpoint = urllib.parse.urlsplit(ENDPOINT)
        cls.base_url = f"{endpoint.scheme}://{endpoint.netloc}"
        subprocess.run([sys.executable, os.path.join(SOURCE_DIR, "tools", "demo-catalogue", "generate.py"),
                        cls.catalogue, "--base-url", cls.base_url], check=True, stdout=subprocess.DEVNULL)
        handler = functools.partial(CatalogueHandler, directory=cls.catalogue)
        cls.server = http.server.ThreadingHTTPServer((endpoint.hostname, endpoint.port), handler)
        cls.server.verbose = False
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def setUp(self):
        # A copy, so that the build's own launcher is never replaced.
        self.app_dir = tempfile.mkdtemp(prefix="app-", dir=self.home)
        self.copy = os.path.join(self.app_dir, "CorvelleLauncher")
        shutil.copy2(LAUNCHER, self.copy)
        data_home = os.path.join(self.app_dir, "data")
        os.makedirs(data_home)
        self.env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home, HOME=self.app_dir)
        self.driver = Driver(self.env)
        self.addCleanup(self.driver.close)
        self.addCleanup(self.stop_launchers)

    def stop_launchers(self):
        # The restarted launcher runs in its own session, outside the driver's
        # reach; it is ended here by its pid.
        for pid in processes_running(self.copy):
            os.kill(pid, signal.SIGTERM)

    def start(self):
        # "ignore": an alert stays open so that its text can be read.
        return self.driver.start_session(self.copy, prompt_behavior="ignore")

    def test_newer_signed_release_replaces_the_launcher_and_it_comes_back_as_that_version(self):
        make_release(self.catalogue, BUILD_DIR, self.base_url)
        original_inode = os.stat(self.copy).st_ino
        session = self.start()
        statuses = set()
        deadline = time.monotonic() + DEADLINE_SECONDS
        # Until the file was renamed over and a launcher running from the new
        # one is the running instance: one that found the old launcher still
        # holding the instance would only have asked it for its window and ended.
        while not (os.stat(self.copy).st_ino != original_inode
                   and instance_owner_pid() in processes_running(self.copy)):
            self.assertLess(time.monotonic(), deadline, "the launcher was never replaced and restarted")
            alert = session.alert_text()
            self.assertIsNone(alert, f"the page reported: {alert}")
            try:
                text = session.run("return document.body ? document.body.innerText : ''")
                statuses.update(line for line in text.splitlines()
                                if line.startswith(("Mise à jour trouvée", "Téléchargement", "Installation")))
            except Exception:
                pass  # the old launcher is going away
            time.sleep(0.05)
        print("status lines seen:", sorted(statuses) or "none (the update was quicker than the polling)",
              file=sys.stderr)
        self.assertTrue(filecmp.cmp(self.copy, NEXT_LAUNCHER, shallow=False),
                        "the executable is not the signed release")
        self.assertTrue(os.access(self.copy, os.X_OK))
        for line in statuses:
            self.assertRegex(line, r"^(Mise à jour trouvée : " + NEXT_VERSION.replace(".", r"\.")
                             + r"|Téléchargement( de la mise à jour\.\.\.| : \d+/\d+| terminé)"
                             + r"|Installation de la mise à jour\.\.\.)$")
        self.stop_launchers()
        try:
            session.close()
        except Exception:
            pass  # its launcher has already ended

        # The replaced executable, started afresh, is the new version and
        # finds nothing newer to install.
        session = self.start()
        wait_for_bridge(session)
        self.assertEqual(session.run("return window.__CORVELLE__.config.version"), NEXT_VERSION)
        self.assertEqual(session.invoke("updater:check", {}), {"value": None})
        session.close()

    def test_release_signed_with_another_key_is_refused(self):
        other_build = os.path.join(self.app_dir, "other-build")
        os.makedirs(os.path.join(other_build, "bin"))
        os.makedirs(os.path.join(other_build, "demo-keys"))
        for name in ["CorvelleLauncher", "CorvelleLauncher-demo-next"]:
            os.symlink(os.path.join(BUILD_DIR, "bin", name), os.path.join(other_build, "bin", name))
        with open(os.path.join(other_build, "CMakeCache.txt"), "w", encoding="utf-8") as out:
            out.write(f"CORVELLE_DEMO_NEXT_VERSION:STRING={NEXT_VERSION}\n")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", os.path.join(other_build, "demo-keys", "demo.pub"),
                        "-s", os.path.join(other_build, "demo-keys", "demo.key")],
                       check=True, stdout=subprocess.DEVNULL)
        make_release(self.catalogue, other_build, self.base_url)

        session = self.start()
        deadline = time.monotonic() + DEADLINE_SECONDS
        alert = None
        while alert is None:
            self.assertLess(time.monotonic(), deadline, "the page never reported the refused update")
            alert = session.alert_text()
            if alert is None:
                time.sleep(0.05)
        self.driver.request("POST", session.path + "/alert/accept", {})
        print("the page said:", alert, file=sys.stderr)
        self.assertTrue(alert.startswith("Erreur update: "), alert)
        self.assertIn("signature", alert.lower())
        self.assertTrue(filecmp.cmp(self.copy, LAUNCHER, shallow=False), "the executable was changed")
        session.close()


def wait_for_bridge(session):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while time.monotonic() < deadline:
        if session.run("return document.readyState === 'complete' && !!window.__CORVELLE__"):
            return
        time.sleep(0.1)
    raise AssertionError("the page never got the command bridge")


def main():
    endpoint = urllib.parse.urlsplit(ENDPOINT)
    if endpoint.scheme != "http" or endpoint.hostname != "127.0.0.1" or endpoint.path != "/launcher/latest.json":
        print(f"SKIP: the launcher's update endpoint {ENDPOINT} is not a local demo catalogue", file=sys.stderr)
        return SKIP
    import socket
    with socket.socket() as probe:
        probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            probe.bind(("127.0.0.1", endpoint.port))
        except OSError:
            print(f"SKIP: 127.0.0.1:{endpoint.port} is taken; the launcher's update endpoint needs it",
                  file=sys.stderr)
            return SKIP
    result = unittest.main(verbosity=2, exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
