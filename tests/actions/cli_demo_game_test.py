#!/usr/bin/env python3
"""A demo game installed through corvelle-cli is launched, has its resources
folder shown and is deleted, all through `corvelle-cli invoke`.

    cli_demo_game_test.py CORVELLE_CLI GENERATE_PY
"""
import functools
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request


def wait_for_lines(path, count):
    deadline = time.monotonic() + 20  # generous: this is not a speed test
    while time.monotonic() < deadline:
        if os.path.exists(path):
            with open(path) as f:
                lines = f.read().splitlines()
            if len(lines) >= count:
                return lines
        time.sleep(0.05)
    return []


def main():
    cli, generate = sys.argv[1], sys.argv[2]
    temp = tempfile.mkdtemp(prefix="corvelle-cli-actions-")
    catalogue = os.path.join(temp, "catalogue")
    bin_dir = os.path.join(temp, "bin")
    cwd = os.path.join(temp, "launcher cwd")
    for folder in (bin_dir, cwd):
        os.makedirs(folder)

    class QuietHandler(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(QuietHandler, directory=catalogue)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base_url = "http://127.0.0.1:%d" % server.server_address[1]
    subprocess.run([sys.executable, generate, catalogue, "--base-url", base_url],
                   check=True, stdout=subprocess.DEVNULL)

    # A stand-in file manager first on PATH records how it was called.
    file_manager_log = os.path.join(temp, "file-manager.log")
    with open(os.path.join(bin_dir, "xdg-open"), "w") as f:
        f.write('#!/bin/sh\nprintf "%%s|%%s\\n" "$#" "$1" >> "%s"\n' % file_manager_log)
    os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)

    env = dict(os.environ)
    env.update(XDG_DATA_HOME=os.path.join(temp, "data"), HOME=os.path.join(temp, "home"),
               XDG_STATE_HOME=os.path.join(temp, "state"),
               PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    os.makedirs(env["XDG_STATE_HOME"])

    def invoke(name, args):
        done = subprocess.run([cli, "invoke", name, json.dumps(args)], env=env, cwd=cwd,
                              capture_output=True, text=True, timeout=300)
        return done.returncode, json.loads(done.stdout)

    failures = []

    def expect(what, actual, expected):
        if actual != expected:
            failures.append("%s: got %r, expected %r" % (what, actual, expected))

    with urllib.request.urlopen(base_url + "/games.json") as response:
        game = json.load(response)["games"][0]
    with urllib.request.urlopen(game["manifestUrl"]) as response:
        manifest = json.load(response)
    game_id = manifest["id"]

    expect("install", invoke("install_game", {"manifest": manifest}), (0, None))
    code, registry = invoke("get_installed_games", {})
    install_dir = registry[game_id]["install_dir"]

    expect("launch", invoke("launch_game", {"gameId": game_id}), (0, None))
    started = wait_for_lines(os.path.join(env["XDG_STATE_HOME"], "corvelle-demo-games.log"), 1)
    expect("game ran", len(started), 1)

    expect("open resources", invoke("open_game_resources", {"gameId": game_id}), (0, None))
    expect("file manager argument", wait_for_lines(file_manager_log, 1),
           ["1|" + os.path.join(install_dir, "ressources")])

    expect("delete", invoke("delete_game", {"gameId": game_id}), (0, None))
    expect("registry after delete", invoke("get_installed_games", {}), (0, {}))
    expect("folder after delete", os.path.exists(install_dir), False)
    for command in ("launch_game", "delete_game", "open_game_resources"):
        expect(command + " after delete", invoke(command, {"gameId": game_id}),
               (1, "Game not installed"))

    server.shutdown()
    subprocess.run(["rm", "-rf", temp])
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
