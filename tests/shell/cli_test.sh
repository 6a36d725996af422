#!/bin/sh
# corvelle-cli asset and config against the compiled-in page and record.
set -eu
cli=$1
fail() { echo "FAIL: $*" >&2; exit 1; }

out=$("$cli" asset /) || fail "asset / exited $?"
echo "$out" | grep -qx 'path: /index.html' || fail "asset / answered: $out"
echo "$out" | grep -qx 'content-type: text/html' || fail "asset / type: $out"
echo "$out" | grep -Eqx 'bytes: [1-9][0-9]*' || fail "asset / size: $out"

out=$("$cli" asset /games) || fail "asset /games exited $?"
echo "$out" | grep -qx 'path: /index.html' || fail "asset /games answered: $out"

"$cli" asset >/dev/null 2>&1 && fail "asset without PATH succeeded"

"$cli" config | python3 -c '
import json, sys
c = json.load(sys.stdin)
assert c["identity"]["productName"] == "Corvelle Launcher", c["identity"]
assert c["identity"]["version"] == "2.0.0"
assert len(c["grants"]) == 92, len(c["grants"])
assert all(g["windows"] == ["main"] and g["webviews"] == [] and g["origin"] == "local" for g in c["grants"])
w = c["windows"][0]
assert (w["label"], w["width"], w["height"], w["maximized"]) == ("main", 1400, 900, True), w
assert c["updater"]["dangerousInsecureTransportProtocol"] is True
assert len(c["updater"]["endpoints"]) == 1
assert "windows" not in c["updater"]
' || fail "config output"
echo ok
