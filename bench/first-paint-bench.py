#!/usr/bin/env python3
"""How soon the launcher's window shows the catalogue, measured in the real
window through WebKitWebDriver, against the same page in Debian's Chromium
(the peer) in the same run.

    bench/first-paint-bench.sh [BUILD_DIR]     # RUNS=5 by default

Each run starts the launcher (a fresh profile and data folder) against the
demo catalogue served on the address compiled into it, and reads the page's
own clock (its navigation start is when the window's web view starts loading
the page, right as the window is shown) once the library lists its games:

- catalogue requested: when the games.json request started;
- catalogue arrived: when its answer had been read;
- list rendered: when the first game's icon was requested, which the page
  does as it puts the list on screen (no polling delay in it);
- list seen: the first WebDriver poll that found the list (an upper bound:
  polls are a few milliseconds apart).

The peer loads the same built page (the build's page-dist) in headless Chromium through
playwright-core, from a local file server, and reports the same four marks
(its "list seen" comes from a MutationObserver, so it has no polling delay).
Medians of RUNS; a loaded machine shows mostly in the spread.
"""
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from webdriver import Driver  # noqa: E402

MARKS_SCRIPT = """
const entries = performance.getEntriesByType("resource");
const first = (test) => { const e = entries.find((entry) => test(entry.name)); return e ? e : null; };
const catalogue = first((name) => name.includes("/games.json?t="));
const icon = first((name) => /\\/icon\\.png$/.test(name));
const paint = performance.getEntriesByType("paint").find((e) => e.name === "first-contentful-paint");
return {
  listed: document.querySelectorAll(".game-list-item").length,
  now: performance.now(),
  catalogueRequested: catalogue ? catalogue.startTime : null,
  catalogueArrived: catalogue ? catalogue.responseEnd : null,
  listRendered: icon ? icon.startTime : null,
  firstPaint: paint ? paint.startTime : null,
};
"""
MARKS = ["catalogueRequested", "catalogueArrived", "listRendered", "listSeen", "firstPaint"]


def launcher_run(launcher, workspace):
    env = dict(os.environ, CORVELLE_AUTOMATION="1", XDG_DATA_HOME=os.path.join(workspace, "data"),
               HOME=workspace, CORVELLE_DATA_DIR="")
    os.makedirs(env["XDG_DATA_HOME"], exist_ok=True)
    driver = Driver(env)
    session = None
    try:
        asked = time.monotonic()
        session = driver.start_session(launcher)
        session_ms = (time.monotonic() - asked) * 1000
        deadline = time.monotonic() + 120
        while True:
            marks = session.run(MARKS_SCRIPT)
            if marks["listed"] > 0:
                break
            if time.monotonic() > deadline:
                raise RuntimeError("the catalogue never showed")
            time.sleep(0.005)
        # the icons' requests may be entered a moment after the list is seen
        for _ in range(100):
            if marks["listRendered"] is not None and marks["catalogueArrived"] is not None:
                break
            time.sleep(0.01)
            marks = dict(session.run(MARKS_SCRIPT), now=marks["now"])
        marks["listSeen"] = marks.pop("now")
        marks["sessionMs"] = session_ms
        return marks
    finally:
        if session:
            try:
                session.close()
            except Exception:
                pass
        driver.close()


def peer_run(ui_dir, page_dist):
    done = subprocess.run(["node", os.path.join(HERE, "first_paint_peer.mjs")], cwd=ui_dir,
                          env=dict(os.environ, PAGE_DIST=page_dist), capture_output=True, text=True, timeout=180)
    if done.returncode != 0:
        raise RuntimeError("the Chromium peer failed: " + done.stderr[-2000:])
    return json.loads(done.stdout.strip().splitlines()[-1])


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def show(label, runs):
    print(f"\n{label}: medians of {len(runs)} runs, milliseconds after the page's navigation start")
    for mark in MARKS:
        values = [run.get(mark) for run in runs]
        spread = [round(v) for v in values if v is not None]
        m = median(values)
        print(f"  {mark:20s} {('%7.0f' % m) if m is not None else '      -'}   runs: {spread}")


def main():
    build_dir = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
    runs = int(os.environ.get("RUNS", "5"))
    launcher = os.path.join(build_dir, "bin", "CorvelleLauncher")
    cache = os.path.join(build_dir, "CMakeCache.txt")
    base_url = "http://127.0.0.1:8741"
    with open(cache) as f:
        for line in f:
            if line.startswith("CORVELLE_CATALOGUE_BASE_URL:"):
                base_url = line.split("=", 1)[1].strip()
    port = urllib.parse.urlsplit(base_url).port or 80

    workspace = tempfile.mkdtemp(prefix="corvelle-first-paint-")
    catalogue = os.path.join(workspace, "catalogue")
    server = None
    try:
        tools = os.path.join(ROOT, "tools", "demo-catalogue")
        subprocess.run([sys.executable, os.path.join(tools, "generate.py"), catalogue, "--base-url", base_url],
                       check=True, stdout=subprocess.DEVNULL)
        server = subprocess.Popen([sys.executable, os.path.join(tools, "serve.py"), "--dir", catalogue,
                                   "--port", str(port)], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if not server.stdout.readline():
            sys.exit(f"first-paint-bench: {base_url} is taken; stop what serves there first")

        launcher_runs = []
        peer_runs = []
        for n in range(runs):
            run_dir = os.path.join(workspace, f"run{n}")
            os.makedirs(run_dir)
            launcher_runs.append(launcher_run(launcher, run_dir))
            if shutil.which("node") and os.path.isdir(os.path.join(ROOT, "ui", "node_modules", "playwright-core")):
                peer_runs.append(peer_run(os.path.join(ROOT, "ui"), os.path.join(build_dir, "src", "shell", "page-dist")))
        with open("/proc/loadavg") as f:
            print("load average at the end:", f.read().split()[:3])
        show("CorvelleLauncher (WebKitGTK window)", launcher_runs)
        print(f"  {'session start':20s} {median([r['sessionMs'] for r in launcher_runs]):7.0f}   "
              "(WebDriver's new-session call: the launcher's start up to its window's automation)")
        if peer_runs:
            show("Chromium (headless, same page and catalogue)", peer_runs)
        else:
            print("\n(no Chromium peer: run `cd ui && npm ci` first)")
    finally:
        if server:
            server.terminate()
            server.wait()
        shutil.rmtree(workspace, ignore_errors=True)


if __name__ == "__main__":
    main()
