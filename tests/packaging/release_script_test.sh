#!/usr/bin/env bash
# scripts/release signs the installers and the Linux launcher with a minisign
# key and writes an update document whose entries each name a file that
# corvelle-cli verify accepts with that key (and refuses with another).
#   release_script_test.sh SOURCE_DIR CORVELLE_CLI
set -euo pipefail
source_dir=$1 cli=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

minisign -G -W -f -p "$work/studio.pub" -s "$work/studio.key" >/dev/null
minisign -G -W -f -p "$work/other.pub" -s "$work/other.key" >/dev/null
mkdir "$work/dist"
printf 'MZ nsis installer' > "$work/dist/CorvelleLauncher-2.1.0-x86_64-setup.exe"
printf '\320\317\021\340\241\261\032\341 msi package' > "$work/dist/CorvelleLauncher-2.1.0-x86_64.msi"
printf '\177ELF launcher' > "$work/launcher"

# Without the MSI the release is refused, before anything is signed.
mv "$work/dist/CorvelleLauncher-2.1.0-x86_64.msi" "$work/held.msi"
if "$source_dir/scripts/release" --key "$work/studio.key" --base-url http://cdn.test/launcher \
     --dist "$work/dist" --version 2.1.0 2>"$work/err"; then fail "a release without its MSI was made"; fi
grep -q 'CorvelleLauncher-2.1.0-x86_64.msi' "$work/err" || fail "the refusal does not name the missing file: $(cat "$work/err")"
[ ! -e "$work/dist/latest.json" ] || fail "a document was written for a refused release"
mv "$work/held.msi" "$work/dist/CorvelleLauncher-2.1.0-x86_64.msi"

"$source_dir/scripts/release" --key "$work/studio.key" --base-url http://cdn.test/launcher/ \
  --dist "$work/dist" --version 2.1.0 --linux-launcher "$work/launcher" --notes "Faster installs" >/dev/null

python3 - "$work/dist/latest.json" > "$work/entries" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
assert doc["version"] == "2.1.0", doc
assert doc["notes"] == "Faster installs", doc
assert sorted(doc["platforms"]) == ["linux-x86_64", "windows-x86_64", "windows-x86_64-msi", "windows-x86_64-nsis"], doc
assert doc["platforms"]["windows-x86_64"] == doc["platforms"]["windows-x86_64-nsis"], doc
for key, entry in sorted(doc["platforms"].items()):
    print(key, entry["url"], entry["signature"])
PY
pubkey=$(base64 -w0 "$work/studio.pub")
other=$(base64 -w0 "$work/other.pub")
declare -A expected_file=(
  [windows-x86_64-nsis]=CorvelleLauncher-2.1.0-x86_64-setup.exe
  [windows-x86_64]=CorvelleLauncher-2.1.0-x86_64-setup.exe
  [windows-x86_64-msi]=CorvelleLauncher-2.1.0-x86_64.msi
  [linux-x86_64]=CorvelleLauncher-2.1.0-linux-x86_64
)
while read -r key url signature; do
  name=${expected_file[$key]}
  [ "$url" = "http://cdn.test/launcher/$name" ] || fail "$key names $url"
  "$cli" verify "$work/dist/$name" "$signature" "$pubkey" >/dev/null || fail "$key: the signature does not verify"
  if "$cli" verify "$work/dist/$name" "$signature" "$other" >/dev/null 2>&1; then fail "$key verifies with another key"; fi
  # The signed trusted comment names the file and the version, which the
  # launcher holds against the version the document offers.
  comment=$(printf '%s' "$signature" | base64 -d | sed -n 3p)
  [[ $comment =~ ^trusted\ comment:\ timestamp:[0-9]+$'\t'file:$name$'\t'version:2\.1\.0$ ]] \
    || fail "$key: trusted comment is '$comment'"
  echo "ok: $key"
done < "$work/entries"
cmp "$work/launcher" "$work/dist/CorvelleLauncher-2.1.0-linux-x86_64" || fail "the Linux launcher was not copied as it is"
echo "PASS"
