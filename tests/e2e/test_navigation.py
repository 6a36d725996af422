"""End-to-end: the launcher's window keeps its own page. In the real window
under Xvfb, driven through WebKitWebDriver: a plain link, a script and a new
window that would show another site hand the address to the link opener,
whose system handler here is a stand-in "xdg-open" first on PATH that notes
each address it is given; the window stays on the launcher's page with its
command bridge."""
import http.server
import json
import os
import shutil
import stat
import tempfile
import time
import unittest

from loopback_server import LoopbackServer
from webdriver import Driver, wait_for_bridge

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
LOCAL_ORIGIN = "corvelle://localhost"


class ElsewhereServer(LoopbackServer):
    """Another site on 127.0.0.1."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                body = b"<!doctype html><title>elsewhere</title><p>another site"
                try:
                    self.send_response(200)
                    self.send_header("Content-Type", "text/html")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                except (BrokenPipeError, ConnectionResetError):
                    pass  # the window stopped this load, as it should

            def log_message(self, *args):
                pass

        super().__init__(Handler)


class NavigationTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.home = tempfile.mkdtemp(prefix="corvelle-e2e-navigation-")
        bin_dir = os.path.join(cls.home, "bin")
        os.makedirs(bin_dir)
        cls.opened_log = os.path.join(cls.home, "opened.txt")
        opener = os.path.join(bin_dir, "xdg-open")
        with open(opener, "w") as out:
            out.write('#!/bin/sh\nprintf "%s\\n" "$*" >> "' + cls.opened_log + '"\n')
        os.chmod(opener, stat.S_IRWXU)
        data_home = os.path.join(cls.home, "data")
        os.makedirs(data_home)
        env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=data_home, HOME=cls.home,
                   PATH=bin_dir + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"))
        cls.elsewhere = ElsewhereServer()
        cls.driver = Driver(env)
        cls.session = cls.driver.start_session(LAUNCHER)
        wait_for_bridge(cls.session)

    @classmethod
    def tearDownClass(cls):
        cls.session.close()
        cls.driver.close()
        cls.elsewhere.close()
        shutil.rmtree(cls.home, ignore_errors=True)

    def opened(self):
        try:
            with open(self.opened_log, encoding="utf-8") as lines:
                return lines.read().splitlines()
        except FileNotFoundError:
            return []

    def wait_until_opened(self, url):
        deadline = time.monotonic() + 60
        while url not in self.opened():
            if time.monotonic() > deadline:
                raise AssertionError(f"{url} never reached the link opener; it got {self.opened()}")
            time.sleep(0.05)

    def assert_still_on_the_launchers_page(self):
        wait_for_bridge(self.session)
        self.assertTrue(self.session.run("return location.href").startswith(LOCAL_ORIGIN + "/"))
        self.assertEqual(self.session.invoke("get_installed_games", {}), {"value": {}})
        self.assertEqual(len(self.session.window_handles()), 1)

    def add_to_page(self, html):
        self.session.run("""const holder = document.createElement("div");
        holder.innerHTML = arguments[0];
        document.body.prepend(holder);""", html)

    def test_a_plain_link_opens_in_the_browser_not_in_the_window(self):
        url = self.elsewhere.url + "/page.html?by=link"
        self.add_to_page(f'<a id="plain-link" href="{url}" style="display:block;font-size:40px">elsewhere</a>')
        self.session.click("#plain-link")
        self.wait_until_opened(url)
        self.assert_still_on_the_launchers_page()

    def test_a_script_navigation_opens_in_the_browser_not_in_the_window(self):
        url = self.elsewhere.url + "/page.html?by=script"
        self.session.run("setTimeout(() => { location.href = arguments[0]; }, 0);", url)
        self.wait_until_opened(url)
        self.assert_still_on_the_launchers_page()

    def test_a_new_window_opens_in_the_browser_and_no_window_opens(self):
        url = self.elsewhere.url + "/page.html?by=window-open"
        self.add_to_page(f'<button id="new-window" style="font-size:40px" '
                         f'onclick="window.open(\'{url}\')">new window</button>')
        self.session.click("#new-window")
        self.wait_until_opened(url)
        self.assert_still_on_the_launchers_page()

    def test_a_form_for_a_new_window_opens_in_the_browser(self):
        url = self.elsewhere.url + "/page.html"
        self.add_to_page(f'<form action="{url}" target="_blank"><input type="hidden" name="by" value="form">'
                         f'<button id="form-submit" style="font-size:40px">send</button></form>')
        self.session.click("#form-submit")
        self.wait_until_opened(url + "?by=form")
        self.assert_still_on_the_launchers_page()

    def test_an_address_the_opener_does_not_take_goes_nowhere_and_the_page_stays(self):
        # The same document stays: the launcher's page is not loaded again.
        self.session.run("window.__beforeAboutBlank = true;")
        self.session.run("setTimeout(() => { location.href = 'about:blank'; }, 0);")
        # The address that does reach the opener comes after, so once it is
        # there the other one has had its turn.
        url = self.elsewhere.url + "/page.html?after=about-blank"
        self.session.run("setTimeout(() => { location.href = arguments[0]; }, 0);", url)
        self.wait_until_opened(url)
        self.assertNotIn("about:blank", self.opened())
        self.assert_still_on_the_launchers_page()
        self.assertTrue(self.session.run("return window.__beforeAboutBlank === true"))

    def test_frames_inside_the_page_still_open_empty_and_show_their_srcdoc(self):
        # The window refuses about: addresses in every frame, since WebKitGTK
        # does not say which frame navigates; a frame still has its empty
        # document and its srcdoc content.
        framed = self.session.run_async("""const done = arguments[0];
        const empty = document.createElement("iframe");
        const srcdoc = document.createElement("iframe");
        srcdoc.srcdoc = "<p id=inside>inside</p>";
        let waiting = 2;
        const loaded = () => {
          if (--waiting > 0) return;
          empty.contentDocument.body.innerHTML = "<p>written</p>";
          done([empty.contentWindow.location.href, empty.contentDocument.body.textContent,
                srcdoc.contentWindow.location.href, srcdoc.contentDocument.body.textContent]);
          empty.remove();
          srcdoc.remove();
        };
        empty.onload = loaded;
        srcdoc.onload = loaded;
        document.body.append(empty, srcdoc);""")
        self.assertEqual(framed, ["about:blank", "written", "about:srcdoc", "inside"])
        self.assert_still_on_the_launchers_page()


if __name__ == "__main__":
    unittest.main(verbosity=2)
