#!/usr/bin/env bash
# How soon the launcher's window shows the catalogue, against the same page in
# Chromium: see bench/first-paint-bench.py. Needs a display; without one it
# runs under its own Xvfb and session bus.
#
#   scripts/build && bench/first-paint-bench.sh [BUILD_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$here/first-paint-bench.py" "$@"
fi
exec dbus-run-session -- python3 "$here/first-paint-bench.py" "$@"
