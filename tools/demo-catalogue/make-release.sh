#!/usr/bin/env bash
# Publishes the built launcher as a signed demo release of itself:
#
#   tools/demo-catalogue/make-release.sh OUT_DIR VERSION BUILD_DIR [BASE_URL]
#
# Copies the release build to OUT_DIR/launcher/, signs it with the demo key
# that the build generated (BUILD_DIR/demo-keys/demo.key) and writes
# OUT_DIR/launcher/latest.json offering VERSION for linux-x86_64.
# BASE_URL is where OUT_DIR is served (default http://127.0.0.1:8741).
#
# The Linux release artifact is the launcher executable itself, not an
# installer: the self-updater renames it over the running executable and the
# page restarts it. The build makes BUILD_DIR/bin/CorvelleLauncher-demo-next,
# the same launcher reporting the next demo version (CMake setting
# CORVELLE_DEMO_NEXT_VERSION, 2.0.1 unless changed); when VERSION is that
# version it is the release, so the launcher comes back as the new version.
# Otherwise BUILD_DIR/bin/CorvelleLauncher is offered instead: the flow still
# runs end to end, but the restarted launcher reports its old version.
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
next_launcher="$build_dir/bin/CorvelleLauncher-demo-next"
secret_key="$build_dir/demo-keys/demo.key"
[ -f "$launcher" ] || { echo "no launcher at $launcher (build it first)" >&2; exit 1; }
if [ -f "$next_launcher" ]; then
  next_version=$(sed -n 's/^CORVELLE_DEMO_NEXT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)
  if [ "$next_version" = "$version" ]; then
    launcher=$next_launcher
  else
    echo "note: $next_launcher reports ${next_version:-an unknown version}, not $version;" \
         "offering $launcher, which comes back with its own version after the update" >&2
  fi
else
  echo "note: no $next_launcher (build it first); offering $launcher," \
       "which comes back with its own version after the update" >&2
fi
[ -f "$secret_key" ] || { echo "no demo key at $secret_key (configure the build first)" >&2; exit 1; }

release_name="CorvelleLauncher-$version"
mkdir -p "$out_dir/launcher"
cp "$launcher" "$out_dir/launcher/$release_name"
rm -f "$out_dir/launcher/$release_name.minisig"
# The trusted comment names the version, as scripts/release writes it.
comment=$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$release_name" "$version")
minisign -S -s "$secret_key" -m "$out_dir/launcher/$release_name" \
  -x "$out_dir/launcher/$release_name.minisig" -t "$comment" >/dev/null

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
