"""A small client for the W3C WebDriver protocol over HTTP, enough to drive
the launcher's window through WebKitWebDriver."""
import base64
import json
import os
import socket
import subprocess
import time
import urllib.error
import urllib.request


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class WebDriverError(Exception):
    pass


class Driver:
    """One WebKitWebDriver process; sessions are launcher processes it starts."""

    def __init__(self, env):
        self.port = free_port()
        self.process = subprocess.Popen(
            ["WebKitWebDriver", f"--port={self.port}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        self._wait_until_listening()

    def _wait_until_listening(self):
        # The driver accepts connections once it is ready; polling the status
        # endpoint is the protocol's own readiness check.
        deadline = time.monotonic() + 30
        while True:
            try:
                self.request("GET", "/status")
                return
            except (urllib.error.URLError, ConnectionError):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise WebDriverError("WebKitWebDriver did not start")
                time.sleep(0.1)

    def request(self, method, path, body=None, timeout=120):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(request, timeout=timeout) as response:
                return json.loads(response.read() or b"null")["value"]
        except urllib.error.HTTPError as error:
            raise WebDriverError(f"{method} {path}: {error.code} {error.read().decode(errors='replace')}")

    def start_session(self, binary, prompt_behavior="accept"):
        # The page reports failures with alert(); under test they are accepted
        # so that they never stand between the driver and the bridge, unless
        # a test reads them itself ("ignore" leaves them open for that).
        capabilities = {"capabilities": {"alwaysMatch": {
            "unhandledPromptBehavior": prompt_behavior,
            "webkitgtk:browserOptions": {"binary": binary, "args": []}}}}
        answer = self.request("POST", "/session", capabilities)
        return Session(self, answer["sessionId"])

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Session:
    def __init__(self, driver, session_id):
        self.driver = driver
        self.path = f"/session/{session_id}"

    # A prompt that the page opens while a script runs ends the script's
    # command with a null value (the prompt itself is accepted). The scripts
    # run here are reads or idempotent writes whose answer is never null, so
    # a null answer means "interrupted" and the script runs again.
    ATTEMPTS = 5

    def run_async(self, script, *args):
        """Runs `script` with `args` then a callback as its last argument and
        gives what the callback was called with (never null)."""
        for _ in range(self.ATTEMPTS):
            answer = self.driver.request("POST", self.path + "/execute/async",
                                         {"script": script, "args": list(args)})
            if answer is not None:
                return answer
        raise WebDriverError("the script was interrupted on every attempt")

    # A synchronous script answers at once. When a prompt opens just as one
    # starts, WebKitWebDriver can miss it and the command then waits for good
    # (seen under load with the start-up update check's alert); after this
    # long the prompt is accepted and the script runs again.
    STUCK_SCRIPT_SECONDS = 20

    def run(self, script, *args):
        """Runs `script` as a function body with `args`; gives its return value."""
        wrapped = "return {result: (function () {" + script + "}).apply(null, arguments)};"
        for _ in range(self.ATTEMPTS):
            try:
                answer = self.driver.request("POST", self.path + "/execute/sync",
                                             {"script": wrapped, "args": list(args)},
                                             timeout=self.STUCK_SCRIPT_SECONDS)
            except (TimeoutError, socket.timeout):
                self.accept_alert()
                continue
            if answer is not None:
                return answer.get("result")
        raise WebDriverError("the script was interrupted on every attempt")

    def alert_text(self):
        """The text of the prompt the page has open, or None."""
        try:
            return self.driver.request("GET", self.path + "/alert/text")
        except WebDriverError:
            return None

    def accept_alert(self):
        """Accepts the prompt the page has open; gives its text, or None when none is open."""
        text = self.alert_text()
        if text is not None:
            try:
                self.driver.request("POST", self.path + "/alert/accept", {})
            except WebDriverError:
                pass
        return text

    def invoke(self, name, args):
        """Calls the command bridge as the page does: {"value": answer} when
        the promise resolves, {"error": text} when it is rejected."""
        return self.run_async(
            """const [name, args, done] = arguments;
               window.__CORVELLE__.invoke(name, args).then(
                 (value) => done({value}), (error) => done({error}));""",
            name, args)

    def click(self, css):
        """Clicks the element that `css` selects as the player would (a
        trusted click, so the page may open windows from it)."""
        element = self.driver.request("POST", self.path + "/element", {"using": "css selector", "value": css})
        element_id = next(iter(element.values()))
        self.driver.request("POST", self.path + f"/element/{element_id}/click", {})

    def window_handles(self):
        return self.driver.request("GET", self.path + "/window/handles")

    def current_url(self):
        return self.driver.request("GET", self.path + "/url")

    def screenshot(self, path):
        encoded = self.driver.request("GET", self.path + "/screenshot")
        with open(path, "wb") as out:
            out.write(base64.b64decode(encoded))

    def close(self):
        self.driver.request("DELETE", self.path)


def wait_for_bridge(session, seconds=60):
    """The window starts loading the page before the driver attaches: waits
    until the page has loaded, the bridge is in place and the page's start-up
    is over (its root element says data-startup="settled").

    The start ends with the update check, which reports a failure with
    alert() (there is no update server under most tests). A prompt
    that opens while WebKitWebDriver finds an element makes it answer "no
    such element" for an element that is there, and one that opens during an
    element click leaves the click unanswered; a script only ends with a null
    answer (see Session.run). So nothing but scripts reaches the page until
    the start is over, and the prompt is accepted by the next of them."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if session.run("return document.readyState === 'complete' && !!window.__CORVELLE__"
                       " && document.documentElement.dataset.startup === 'settled'"):
            return
        time.sleep(0.1)
    raise AssertionError("the page never got the command bridge or never ended its start; at "
                         + session.current_url())
