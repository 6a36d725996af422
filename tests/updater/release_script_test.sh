#!/usr/bin/env bash
# make-release.sh publishes a release that corvelle-cli verify accepts with
# the demo public key and refuses with another key.
#   release_script_test.sh SOURCE_DIR CORVELLE_CLI
set -euo pipefail
source_dir=$1
cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/build/bin" "$work/build/demo-keys"
printf '\177ELF pretend launcher\n' > "$work/build/bin/CorvelleLauncher"
minisign -G -W -f -p "$work/build/demo-keys/demo.pub" -s "$work/build/demo-keys/demo.key" >/dev/null
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null

"$source_dir/tools/demo-catalogue/make-release.sh" "$work/out" 2.0.1 "$work/build" http://127.0.0.1:8741 >/dev/null

read -r version url signature < <(python3 - "$work/out/launcher/latest.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
entry = doc["platforms"]["linux-x86_64"]
print(doc["version"], entry["url"], entry["signature"])
PY
)
[ "$version" = 2.0.1 ] || { echo "version $version"; exit 1; }
[ "$url" = http://127.0.0.1:8741/launcher/CorvelleLauncher-2.0.1 ] || { echo "url $url"; exit 1; }
cmp "$work/build/bin/CorvelleLauncher" "$work/out/launcher/CorvelleLauncher-2.0.1"

release="$work/out/launcher/CorvelleLauncher-2.0.1"
out=$("$cli" verify "$release" "$signature" "$(base64 -w0 "$work/build/demo-keys/demo.pub")")
[ "$out" = ok ] || { echo "verify said: $out"; exit 1; }

set +e
out=$("$cli" verify "$release" "$signature" "$(base64 -w0 "$work/other.pub")")
status=$?
set -e
[ $status -eq 1 ] || { echo "status $status with another key"; exit 1; }
[ "$out" = "The signature was created with a different key than the one provided" ] || { echo "other key: $out"; exit 1; }

# With the next-version build present, it is the release when its version is
# the one offered, and the plain launcher stays the release otherwise.
printf '\177ELF pretend next launcher\n' > "$work/build/bin/CorvelleLauncher-demo-next"
printf 'CORVELLE_DEMO_NEXT_VERSION:STRING=2.0.1\n' > "$work/build/CMakeCache.txt"
"$source_dir/tools/demo-catalogue/make-release.sh" "$work/next" 2.0.1 "$work/build" >/dev/null
cmp "$work/build/bin/CorvelleLauncher-demo-next" "$work/next/launcher/CorvelleLauncher-2.0.1"
"$source_dir/tools/demo-catalogue/make-release.sh" "$work/other" 2.0.2 "$work/build" >/dev/null 2>&1
cmp "$work/build/bin/CorvelleLauncher" "$work/other/launcher/CorvelleLauncher-2.0.2"
echo "release script ok"
