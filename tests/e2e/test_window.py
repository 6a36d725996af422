"""End-to-end: the real launcher window under Xvfb, driven through
WebKitWebDriver, talking to the native side over the command bridge only
(never the page's DOM, which has its own tests)."""
import http.server
import io
import json
import os
import shutil
import tempfile
import threading
import time
import unittest
import zipfile

from loopback_server import LoopbackServer
from webdriver import Driver, WebDriverError, wait_for_bridge

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
CATALOGUE_BASE_URL = os.environ.get("CORVELLE_EXPECTED_CATALOGUE_URL", "http://127.0.0.1:8741")
SCREENSHOT = os.environ.get("CORVELLE_E2E_SCREENSHOT")
LOCAL_ORIGIN = "corvelle://localhost"

REGISTRY = {
    "ember-trail": {
        "version": "1.4.0",
        "exe_relative_path": "bin/Ember Trail.exe",
        "install_dir": "/games/ember-trail",
    },
    "Frostbyte": {
        "version": "0.9.1-béta",
        "exe_relative_path": "Frostbyte.exe",
        "install_dir": "/games/Frostbyte",
    },
}


class ProbeServer(LoopbackServer):
    """An HTTP server on 127.0.0.1 that tells what Origin each request
    carried, with or without the CORS header that lets the page read it."""

    def __init__(self, allow_cross_origin):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/page.html"):
                    body, kind = b"<!doctype html><title>elsewhere</title><p>remote</p>", "text/html"
                elif self.path.startswith("/frame.html"):
                    body, kind = FRAME_PAGE, "text/html"
                else:
                    body = json.dumps({"origin": self.headers.get("Origin")}).encode()
                    kind = "application/json"
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                if allow_cross_origin:
                    self.send_header("Access-Control-Allow-Origin", "*")
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        super().__init__(Handler)


# A remote page framed by the launcher's page calls every message handler a
# page could reach, with the envelope the bridge itself posts, and tells its
# parent what came back.
FRAME_PAGE = b"""<!doctype html><title>framed</title><script>
const outcomes = {bridge: typeof window.__CORVELLE__};
const call = JSON.stringify({name: "get_installed_games", args: {}});
const attempts = ["corvelle", "corvelleBridge"].map((name) => {
  try {
    return window.webkit.messageHandlers[name].postMessage(call).then(
      (answer) => { outcomes[name] = {answer}; }, (e) => { outcomes[name] = {rejected: String(e)}; });
  } catch (e) {
    outcomes[name] = {unreachable: e.name};
  }
});
Promise.all(attempts).then(() => parent.postMessage(JSON.stringify(outcomes), "*"));
</script>"""


FETCH_JSON = """const [url, done] = arguments;
fetch(url).then((r) => r.json()).then((value) => done({value}), (e) => done({error: String(e)}));"""


class LauncherWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="corvelle-e2e-")
        cls.data_home = os.path.join(cls.home, "data")
        studio = os.path.join(cls.data_home, "CorvelleStudio")
        os.makedirs(studio)
        with open(os.path.join(studio, "installed.json"), "w", encoding="utf-8") as out:
            json.dump(REGISTRY, out, ensure_ascii=False, indent=2)
        # The system's handler for the addresses the window hands over: a
        # stand-in that notes them, first on PATH.
        bin_dir = os.path.join(cls.home, "bin")
        os.makedirs(bin_dir)
        cls.opened_log = os.path.join(cls.home, "opened.txt")
        with open(os.path.join(bin_dir, "xdg-open"), "w") as out:
            out.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "' + cls.opened_log + '"\n')
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o700)
        env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=cls.data_home, HOME=cls.home,
                   PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        cls.cors_server = ProbeServer(allow_cross_origin=True)
        cls.closed_server = ProbeServer(allow_cross_origin=False)
        cls.driver = Driver(env)
        cls.session = cls.driver.start_session(LAUNCHER)
        wait_for_bridge(cls.session)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.driver.close()
        cls.cors_server.close()
        cls.closed_server.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def test_page_is_served_from_the_local_origin(self):
        self.assertEqual(self.session.run("return location.origin"), LOCAL_ORIGIN)

    def test_own_files_are_served_like_a_web_server_would(self):
        probe = """const [path, done] = arguments;
        fetch(path).then((r) => done({status: r.status, type: r.headers.get("content-type"),
                                      policy: r.headers.get("content-security-policy")}),
                         (e) => done({error: String(e)}));"""
        for path in ["/", "/games"]:  # a path that names no file answers the page itself
            with self.subTest(path=path):
                self.assertEqual(self.session.run_async(probe, path),
                                 {"status": 200, "type": "text/html", "policy": None})

    def test_get_installed_games_answers_the_registry_on_disk(self):
        self.assertEqual(self.session.invoke("get_installed_games", {}), {"value": REGISTRY})

    def test_refused_calls_reject_with_the_error_text(self):
        cases = [
            ("nope", {}, "Command nope not found"),
            ("Launch_game", {"gameId": "ember-trail"}, "Command Launch_game not found"),
            ("window:set_title", {"title": "x"}, "Command window:set_title not allowed by ACL"),
            ("opener:no_such_command", {}, "Command opener:no_such_command not allowed by ACL"),
            ("launch_game", {"game_id": "ember-trail"},
             "invalid args `gameId` for command `launch_game`: command launch_game missing required key gameId"),
        ]
        for name, args, text in cases:
            with self.subTest(name=name):
                self.assertEqual(self.session.invoke(name, args), {"error": text})

    def test_a_remote_frame_gets_no_bridge_and_its_calls_are_refused(self):
        outcomes = self.session.run_async("""const [url, done] = arguments;
        window.addEventListener("message", (event) => {
          if (event.origin === new URL(url).origin) done(JSON.parse(event.data));
        });
        const frame = document.createElement("iframe");
        frame.src = url;
        document.body.appendChild(frame);""", self.cors_server.url + "/frame.html")
        # Refused exactly as a remote page's call is; the bridge's own channel
        # does not even exist there.
        answer = outcomes.get("corvelle", {}).pop("answer", "null")
        self.assertEqual(json.loads(answer), {"error": "Command get_installed_games not allowed by ACL"})
        self.assertEqual(outcomes, {"bridge": "undefined", "corvelle": {},
                                    "corvelleBridge": {"unreachable": "TypeError"}})
        # The launcher's own page keeps its bridge beside the frame.
        self.assertEqual(self.session.invoke("get_installed_games", {}), {"value": REGISTRY})

    def test_hostile_call_texts_are_answered_and_the_bridge_keeps_serving(self):
        # Any frame may post to the page world's handler: each text is read
        # in bounded time and memory, and answered.
        post = """const [padding, before, depth, after, done] = arguments;
        const text = " ".repeat(padding) + before + "[".repeat(depth) + "]".repeat(depth) + after;
        window.webkit.messageHandlers.corvelle.postMessage(text).then(done, (e) => done("rejected " + e));"""
        cases = [
            ("a megabyte of nesting in the arguments", 0, '{"name":"get_installed_games","args":{"x":', 499980, "}}",
             "Command get_installed_games not allowed by ACL"),
            ("a megabyte of nesting beside them", 0, '{"name":"get_installed_games","args":{},"x":', 499980, "}",
             "malformed bridge message"),
            ("longer than a call may be", 2 << 20, '{"name":"get_installed_games","args":', 0, "{}}",
             "malformed bridge message"),
        ]
        for title, padding, before, depth, after, expected in cases:
            with self.subTest(title):
                answer = self.session.run_async(post, padding, before, depth, after)
                self.assertEqual(json.loads(answer), {"error": expected})
        # The launcher's own page, through its bridge: the argument error.
        answer = self.session.run_async("""const [done] = arguments;
        let value = 0;
        for (let i = 0; i < 40; i++) value = [value];
        window.__CORVELLE__.invoke("launch_game", {gameId: value}).then(
            (value) => done({value}), (error) => done({error}));""")
        self.assertEqual(answer, {"error": "invalid args `gameId` for command `launch_game`: "
                                           "recursion limit exceeded at line 1 column 41"})
        self.assertEqual(self.session.invoke("get_installed_games", {}), {"value": REGISTRY})

    def test_config_carries_the_catalogue_address_and_version(self):
        config = json.loads(self.session.run("return JSON.stringify(window.__CORVELLE__.config)"))
        self.assertEqual(config, {"catalogueBaseUrl": CATALOGUE_BASE_URL, "version": "2.0.0"})

    def test_fetch_reads_a_cors_server_as_a_web_origin(self):
        answer = self.session.run_async(FETCH_JSON, self.cors_server.url + "/games.json")
        self.assertEqual(answer, {"value": {"origin": LOCAL_ORIGIN}})

    def test_fetch_from_a_server_without_cors_is_refused(self):
        answer = self.session.run_async(FETCH_JSON, self.closed_server.url + "/games.json")
        self.assertIn("error", answer)

    def test_native_events_reach_listeners_until_unlisten(self):
        # A listener registered and removed again must not keep receiving.
        script = """const [done] = arguments;
        const seen = [];
        const stop = window.__CORVELLE__.listen("probe", (p) => seen.push(p));
        window.__CORVELLE_DELIVER__("probe", {n: 1});
        stop();
        window.__CORVELLE_DELIVER__("probe", {n: 2});
        done(seen);"""
        self.assertEqual(self.session.run_async(script), [{"n": 1}])

    def test_zz_screenshot(self):
        if SCREENSHOT:
            os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
            self.session.screenshot(SCREENSHOT)
            with open(SCREENSHOT, "rb") as png:
                self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")

    def test_zzz_asked_to_show_a_remote_page_the_window_keeps_its_own(self):
        # Runs last: it asks the window to leave the launcher's page, as a
        # link or a redirect would. The window stays, with its bridge, and
        # the address goes to the system's browser instead.
        session = self.session
        url = self.cors_server.url + "/page.html"
        try:
            session.driver.request("POST", session.path + "/url", {"url": url})
        except WebDriverError:
            pass  # the driver may report the navigation it asked for as failed
        deadline = time.monotonic() + 60
        while url not in self.opened():
            self.assertLess(time.monotonic(), deadline, f"{url} never reached the link opener")
            time.sleep(0.05)
        self.assertTrue(session.run("return location.href").startswith(LOCAL_ORIGIN + "/"))
        self.assertEqual(session.run("return typeof window.__CORVELLE__"), "object")
        self.assertEqual(session.invoke("get_installed_games", {}), {"value": REGISTRY})

    def opened(self):
        try:
            with open(self.opened_log, encoding="utf-8") as lines:
                return lines.read().splitlines()
        except FileNotFoundError:
            return []


def make_game_zip():
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("Probe Game/bin/probe.sh", "#!/bin/sh\necho probe\n")
        archive.writestr("Probe Game/ressources/readme.txt", "x" * 200000)
    return buffer.getvalue()


class InstallThroughTheWindowTest(unittest.TestCase):
    """install_game runs on a worker thread; its answer and its progress
    events must still reach the page, on the page's thread."""

    def test_install_answers_and_progress_events_reach_the_page(self):
        home = tempfile.mkdtemp(prefix="corvelle-e2e-install-")
        archive = make_game_zip()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                self.send_response(200)
                self.send_header("Content-Type", "application/zip")
                self.send_header("Content-Length", str(len(archive)))
                self.end_headers()
                self.wfile.write(archive)

            def log_message(self, *args):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            data_home = os.path.join(home, "data")
            os.makedirs(data_home)
            env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home, HOME=home)
            driver = Driver(env)
            try:
                session = driver.start_session(LAUNCHER)
                wait_for_bridge(session)
                manifest = {"id": "probe-game", "version": "1.0.0", "exe": "bin/probe.sh",
                            "zip": f"http://127.0.0.1:{server.server_port}/probe.zip"}
                answer = session.run_async("""const [manifest, done] = arguments;
                const events = [];
                const stop = window.__CORVELLE__.listen("install-progress", (p) => events.push(p));
                window.__CORVELLE__.invoke("install_game", {manifest}).then(
                    (value) => { stop(); done({value, events}); },
                    (error) => { stop(); done({error, events}); });""", manifest)
                installed = session.invoke("get_installed_games", {})
                session.close()
            finally:
                driver.close()
            self.assertEqual(answer.get("error"), None)
            self.assertIsNone(answer["value"])
            self.assertTrue(answer["events"], "no install-progress event reached the page")
            self.assertTrue(all(event["gameId"] == "probe-game" for event in answer["events"]))
            self.assertIn("unpack", {event["phase"] for event in answer["events"]})
            self.assertEqual(installed["value"]["probe-game"]["version"], "1.0.0")
        finally:
            server.shutdown()
            server.server_close()
            shutil.rmtree(home, ignore_errors=True)


class ProfileTest(unittest.TestCase):
    def test_local_storage_survives_a_restart(self):
        home = tempfile.mkdtemp(prefix="corvelle-e2e-profile-")
        try:
            data_home = os.path.join(home, "data")
            os.makedirs(data_home)
            env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home, HOME=home)
            driver = Driver(env)
            try:
                first = driver.start_session(LAUNCHER)
                wait_for_bridge(first)
                first.run("localStorage.setItem('launcher_language', 'de')")
                first.close()
                second = driver.start_session(LAUNCHER)
                wait_for_bridge(second)
                value = second.run("return localStorage.getItem('launcher_language')")
                second.close()
            finally:
                driver.close()
            self.assertEqual(value, "de")
            self.assertTrue(os.path.isdir(os.path.join(data_home, "com.corvelle.launcher")))
        finally:
            shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
