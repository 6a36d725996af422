"""One launcher per session: a second start brings the running launcher's
window to the front and ends with status 0, and a restart hands the running
instance to the new launcher rather than to the one that is ending.

Runs on its own session bus (the window-test runner starts one); the running
instance is the owner of the application identifier on that bus."""
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from session_bus import instance_owner_pid
from webdriver import Driver, WebDriverError

LAUNCHER = os.environ["CORVELLE_LAUNCHER"]
# Generous bound for a failure to show up as a failure rather than a hang;
# every wait ends as soon as its condition holds.
DEADLINE_SECONDS = 60


def wait_until(condition, what):
    deadline = time.monotonic() + DEADLINE_SECONDS
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting until {what}")
        time.sleep(0.1)


def launchers_with_home(home):
    """Pids of the launchers started with HOME=home, however they were started."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.basename(os.readlink(f"/proc/{entry}/exe")) != os.path.basename(LAUNCHER):
                continue
            with open(f"/proc/{entry}/environ", "rb") as environ:
                if f"HOME={home}".encode() in environ.read().split(b"\0"):
                    pids.append(int(entry))
        except OSError:
            pass
    return pids


def is_alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A zombie has ended too.
    with open(f"/proc/{pid}/stat", encoding="utf-8") as stat:
        return stat.read().rsplit(")", 1)[1].split()[0] != "Z"


class SingleInstanceTest(unittest.TestCase):
    def setUp(self):
        self.assertTrue(os.environ.get("DBUS_SESSION_BUS_ADDRESS"), "the test needs its own session bus")
        self.assertIsNone(instance_owner_pid(), "another launcher already runs on this test's bus")
        self.home = tempfile.mkdtemp(prefix="corvelle-e2e-instance-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)
        data_home = os.path.join(self.home, "data")
        os.makedirs(data_home)
        self.presented_log = os.path.join(self.home, "presented.log")
        self.env = dict(os.environ, XDG_DATA_HOME=data_home, HOME=self.home,
                        CORVELLE_PRESENTED_LOG=self.presented_log)
        self.addCleanup(self.stop_launchers)

    def stop_launchers(self):
        # A restarted launcher runs in a session of its own, outside the
        # driver's reach.
        for pid in launchers_with_home(self.home):
            os.kill(pid, 15)
        wait_until(lambda: instance_owner_pid() is None, "the launchers have ended")

    def presented(self):
        try:
            with open(self.presented_log, encoding="utf-8") as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    def second_start(self):
        second = subprocess.run([LAUNCHER], env=self.env, timeout=DEADLINE_SECONDS,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.assertEqual(second.returncode, 0, second.stderr)

    def test_second_start_presents_the_running_window_and_exits_0(self):
        first = subprocess.Popen([LAUNCHER], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(first.wait)
        self.addCleanup(first.terminate)
        self.assertEqual(wait_until(instance_owner_pid, "the first launcher is the running instance"), first.pid)
        self.assertEqual(self.presented(), [])

        self.second_start()
        wait_until(self.presented, "the first launcher presented its window")
        self.assertEqual(self.presented(), ["main"])
        self.assertIsNone(first.poll(), "the first launcher ended")
        self.assertEqual(instance_owner_pid(), first.pid)

    def test_restart_hands_the_running_instance_to_the_new_launcher(self):
        driver = Driver(dict(self.env, CORVELLE_AUTOMATION="1"))
        self.addCleanup(driver.close)
        session = driver.start_session(LAUNCHER)
        old = wait_until(instance_owner_pid, "the launcher is the running instance")
        wait_until(lambda: session.run("return document.readyState === 'complete' && !!window.__CORVELLE__"),
                   "the page has its command bridge")
        try:
            session.run("window.__CORVELLE__.invoke('process:restart', {}); return null;")
        except WebDriverError:
            pass  # the launcher can end before the script has reported back

        wait_until(lambda: not is_alive(old), "the old launcher has ended")
        new = wait_until(instance_owner_pid, "a launcher is the running instance again")
        self.assertNotEqual(new, old)
        self.assertTrue(is_alive(new))
        # A start now finds the restarted launcher.
        self.second_start()
        wait_until(self.presented, "the restarted launcher presented its window")
        self.assertEqual(instance_owner_pid(), new)


if __name__ == "__main__":
    unittest.main(verbosity=2)
