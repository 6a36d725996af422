#!/usr/bin/env bash
# The Linux package: cpack makes the .deb from this build, lintian finds no
# error in it, dpkg -i installs it (as root; the package is purged again at
# the end), the installed launcher knows it came from the package, and it
# starts under Xvfb and shows its page.
#   deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
fail() { echo "FAIL: $*" >&2; exit 1; }
check() {
  local what=$1
  shift
  "$@" || fail "$what"
  echo "ok: $what"
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/corvelle-launcher_*.deb)
echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes)"
dpkg-deb -c "$deb" | awk '{print $6 $7 $8}' | sed 's|^\./|/|' | sort > "$work/contents"
for path in /usr/lib/corvelle-launcher/CorvelleLauncher /usr/lib/corvelle-launcher/corvelle-cli \
            /usr/lib/corvelle-launcher/installer-kind \
            '/usr/games/corvelle-launcher->../lib/corvelle-launcher/CorvelleLauncher' \
            /usr/share/applications/com.corvelle.launcher.desktop \
            /usr/share/metainfo/com.corvelle.launcher.metainfo.xml \
            /usr/share/icons/hicolor/128x128/apps/com.corvelle.launcher.png \
            /usr/share/doc/corvelle-launcher/copyright /usr/share/doc/corvelle-launcher/changelog.gz; do
  check "the package holds $path" grep -qxF "$path" "$work/contents"
done
depends=$(dpkg-deb -f "$deb" Depends)
check "it depends on WebKitGTK and GTK ($depends)" \
  bash -c "grep -q 'libwebkit2gtk-4.1-0' <<<'$depends' && grep -q 'libgtk-3-0' <<<'$depends'"

lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" | tee "$work/lintian.log" || fail "lintian reports errors"
echo "ok: lintian reports no error"

if [ "$(id -u)" -ne 0 ]; then
  echo "dpkg -i needs root: the install is not tried"
  rm -rf "$work"
  exit 77
fi
# One package database per machine: other work trees may run this test too.
exec 9>/tmp/corvelle-deb-package-test.lock
flock 9
trap 'dpkg -P corvelle-launcher >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb" >/dev/null || fail "dpkg -i"
echo "ok: dpkg -i installs it"
kind=$(/usr/lib/corvelle-launcher/corvelle-cli installer-kind)
check "the installed launcher leaves its updates to the package manager (kind $kind)" test "$kind" = deb

mkdir -p "$work/data"
# The launcher under Xvfb until its window "Corvelle Launcher" is mapped;
# with no catalogue server here its page then shows the update error, so the
# window, not a picture of the page, is what is waited for.
cat > "$work/start.sh" <<'SH'
CORVELLE_DATA_DIR=$1 /usr/games/corvelle-launcher &
launcher=$!
for _ in $(seq 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Corvelle Launcher"'; then
    kill "$launcher"
    exit 0
  fi
  kill -0 "$launcher" 2>/dev/null || exit 1
  sleep 0.5
done
kill "$launcher"
exit 1
SH
check "the installed launcher starts and opens its window" \
  timeout 120 dbus-run-session -- xvfb-run -a -s "-screen 0 1600x1000x24" bash "$work/start.sh" "$work/data"
echo "PASS"
