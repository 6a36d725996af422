#!/usr/bin/env bash
# Publishes the built launcher as a signed demo release of itself:
#
#   tools/demo-catalogue/make-release.sh OUT_DIR VERSION BUILD_DIR [BASE_URL]
#
# Copies BUILD_DIR/bin/CorvelleLauncher to OUT_DIR/launcher/, signs it with
# the demo key that the build generated (BUILD_DIR/demo-keys/demo.key) and
# writes OUT_DIR/launcher/latest.json offering VERSION for linux-x86_64.
# BASE_URL is where OUT_DIR is served (default http://127.0.0.1:8741).
#
# The Linux release artifact is the launcher executable itself, not an
# installer: the self-updater renames it over the running executable and the
# page restarts it. The copied binary still reports the version it was built
# with, so a demo offering 2.0.1 comes back as the same 2.0.0 build; that is
# enough to show the whole flow (check, download, verify, replace, restart).
set -euo pipefail

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 OUT_DIR VERSION BUILD_DIR [BASE_URL]" >&2
  exit 2
fi
out_dir=$1
version=$2
build_dir=$3
base_url=${4:-http://127.0.0.1:8741}

launcher="$build_dir/bin/CorvelleLauncher"
secret_key="$build_dir/demo-keys/demo.key"
[ -f "$launcher" ] || { echo "no launcher at $launcher (build it first)" >&2; exit 1; }
[ -f "$secret_key" ] || { echo "no demo key at $secret_key (configure the build first)" >&2; exit 1; }

release_name="CorvelleLauncher-$version"
mkdir -p "$out_dir/launcher"
cp "$launcher" "$out_dir/launcher/$release_name"
rm -f "$out_dir/launcher/$release_name.minisig"
minisign -S -s "$secret_key" -m "$out_dir/launcher/$release_name" \
  -x "$out_dir/launcher/$release_name.minisig" -t "Corvelle Launcher $version" >/dev/null

signature=$(base64 -w0 "$out_dir/launcher/$release_name.minisig")
pub_date=$(date -u +%Y-%m-%dT%H:%M:%SZ)
python3 - "$out_dir/launcher/latest.json" "$version" "$pub_date" "$base_url/launcher/$release_name" "$signature" <<'PY'
import json, sys
path, version, pub_date, url, signature = sys.argv[1:]
document = {
    "version": version,
    "notes": "Demo release " + version,
    "pub_date": pub_date,
    "platforms": {"linux-x86_64": {"url": url, "signature": signature}},
}
with open(path, "w", encoding="utf-8") as out:
    json.dump(document, out, indent=2)
    out.write("\n")
PY
echo "$out_dir/launcher/latest.json offers $version"
