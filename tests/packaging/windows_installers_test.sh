#!/usr/bin/env bash
# The Windows installers under Wine, as a player and the self-updater use them.
#   windows_installers_test.sh prepare|nsis|msi SOURCE_DIR BUILD_DIR WORK_DIR HANDOFF_EXE
# prepare: builds an older (2.0.0, CorvelleLauncher.exe) and a newer (2.0.1,
#          CorvelleLauncher-demo-next.exe) NSIS installer and MSI package with
#          scripts/package-windows, and a fresh Wine prefix for the scenarios.
# nsis|msi: quiet install; files, shortcut, uninstall entry, the installed
#          corvelle-cli's installer kind; then the newer release started by
#          the self-updater's own command line (installer_handoff) over it:
#          new launcher in place, studio folder and web view profile
#          untouched, the launcher started again with its arguments; then a
#          quiet uninstall that keeps the studio folder.
set -euo pipefail
step=$1 source_dir=$2 build_dir=$3 work=$4 handoff=$5

export WINEPREFIX=$work/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
users=$WINEPREFIX/drive_c/users/$(id -un)
install_dir="$users/AppData/Local/Programs/Corvelle Launcher"
shortcut="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Corvelle Launcher.lnk"
studio=$users/AppData/Local/CorvelleStudio
profile=$users/AppData/Local/com.corvelle.launcher
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\CorvelleLauncher'

fail() { echo "FAIL: $*" >&2; exit 1; }
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  "$@" || fail "$what"
  echo "ok: $what"
}

if [ "$step" = prepare ]; then
  rm -rf "$work"
  mkdir -p "$work/old" "$work/new"
  "$source_dir/scripts/package-windows" --build-dir "$build_dir" --out "$work/old" --version 2.0.0 \
    --launcher "$build_dir/bin/CorvelleLauncher.exe"
  # The newer release also ships the WebView2 loader, as a release machine
  # that has Microsoft's DLL would; the installers only copy it.
  printf 'MZ loader stand-in' > "$work/WebView2Loader.dll"
  "$source_dir/scripts/package-windows" --build-dir "$build_dir" --out "$work/new" --version 2.0.1 \
    --launcher "$build_dir/bin/CorvelleLauncher-demo-next.exe" --webview2-loader "$work/WebView2Loader.dll"
  # What the newer installers must put in place: the stripped next launcher.
  x86_64-w64-mingw32-strip -o "$work/new/expected-launcher.exe" "$build_dir/bin/CorvelleLauncher-demo-next.exe"
  wineboot -i >/dev/null 2>&1
  wineserver -w
  exit 0
fi

[ -d "$WINEPREFIX" ] || fail "no Wine prefix: the prepare step did not run"
trap 'wineserver -k 2>/dev/null || true' EXIT

# The studio folder and the web view profile a player has before an update.
seed_player_data() {
  mkdir -p "$studio/Games/game-one/ressources" "$profile/EBWebView"
  printf '{"game-one":{"version":"1.0.0"}}' > "$studio/installed.json"
  printf 'game' > "$studio/Games/game-one/game.exe"
  printf 'language=en' > "$profile/EBWebView/Local Storage"
}
player_data_digest() { (cd "$users/AppData/Local" && find CorvelleStudio com.corvelle.launcher -type f -print0 | sort -z | xargs -0 sha256sum); }

# argv of the running launcher, one per line, from its /proc entry (Wine
# writes the Windows argv there); waits up to 30 s for it to start.
launcher_argv() {
  local tries=0
  while [ $tries -lt 60 ]; do
    for entry in /proc/[0-9]*; do
      local first
      first=$(tr '\0' '\n' < "$entry/cmdline" 2>/dev/null | head -n1) || continue
      # Only this prefix's launcher: other builds may run the same test.
      grep -qzxF "WINEPREFIX=$WINEPREFIX" "$entry/environ" 2>/dev/null || continue
      case $first in
        *'\Corvelle Launcher\CorvelleLauncher.exe')
          # Wine pads the rewritten argv with NULs: trailing empty fields are padding.
          tr '\0' '\n' < "$entry/cmdline" | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'
          return 0 ;;
      esac
    done
    sleep 0.5
    tries=$((tries + 1))
  done
  return 1
}

# The same program, apart from the link time stamp and the checksum that
# strip writes anew into the PE header each time it runs.
same_program() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
def body(path):
    data = bytearray(open(path, "rb").read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    data[pe + 8:pe + 12] = bytes(4)    # COFF TimeDateStamp
    data[pe + 88:pe + 92] = bytes(4)   # optional header CheckSum
    return bytes(data)
sys.exit(0 if body(sys.argv[1]) == body(sys.argv[2]) else 1)
PY
}

installed_files() { (cd "$install_dir" && ls | sort | paste -sd' '); }

# Passes through Wine's msiexec, whose command-line reader drops the doubled
# quotes that Windows Installer reads as one quote: the MSI run keeps to
# arguments without spaces and quotes (see packaging/README.md).
case $step in
  nsis) launcher_args=(--flag '' 'two words' 'C:/x y/z' 'quote"inside' '--k=a b') ;;
  msi) launcher_args=(--flag 'C:/saves/one' '--k=v') ;;
  *) fail "unknown step $step" ;;
esac
expected_argv=$(printf '%s\n' 'C:\users\'"$(id -un)"'\AppData\Local\Programs\Corvelle Launcher\CorvelleLauncher.exe' "${launcher_args[@]}")

# The scenarios share the prefix: a failed one must not leave its install to
# the next.
rm -rf "$install_dir" "$shortcut" "$studio" "$profile"
wine reg delete "$uninstall_key" /f >/dev/null 2>&1 || true

# 1. A player's first install, quiet.
if [ "$step" = nsis ]; then
  wine "$work/old/CorvelleLauncher-2.0.0-x86_64-setup.exe" /S
  expected_files="CorvelleLauncher.exe corvelle-cli.exe icon.ico installer-kind uninstall.exe"
else
  cp "$work/old/CorvelleLauncher-2.0.0-x86_64.msi" "$WINEPREFIX/drive_c/launcher-2.0.0.msi"
  wine msiexec /i 'C:\launcher-2.0.0.msi' /quiet
  expected_files="CorvelleLauncher.exe corvelle-cli.exe icon.ico installer-kind"
fi
check "the program files are installed ($(installed_files 2>/dev/null || true))" \
  test "$(installed_files)" = "$expected_files"
check "a Start-menu shortcut exists" test -f "$shortcut"
kind=$(wine "$install_dir/corvelle-cli.exe" installer-kind | tr -d '\r')
check "the installed corvelle-cli reports the installer kind $step (got $kind)" test "$kind" = "$step"
check "the launcher is listed among the installed programs" \
  bash -c 'wine uninstaller --list | tr -d "\r" | grep -q "|||Corvelle Launcher$"'
if [ "$step" = nsis ]; then
  check "the uninstall entry names version 2.0.0" \
    bash -c "wine reg query '$uninstall_key' /v DisplayVersion | grep -q '2\.0\.0'"
fi

# 2. The self-updater hands over to the newer release.
seed_player_data
before=$(player_data_digest)
update_folder="$users/Temp/Corvelle Launcher-2.0.1-updater-Ab3dE9"
mkdir -p "$update_folder"
if [ "$step" = nsis ]; then
  cp "$work/new/CorvelleLauncher-2.0.1-x86_64-setup.exe" "$update_folder/Corvelle Launcher-2.0.1-installer.exe"
  windows_installer='C:\users\'"$(id -un)"'\Temp\Corvelle Launcher-2.0.1-updater-Ab3dE9\Corvelle Launcher-2.0.1-installer.exe'
else
  cp "$work/new/CorvelleLauncher-2.0.1-x86_64.msi" "$update_folder/Corvelle Launcher-2.0.1-installer.msi"
  windows_installer='C:\users\'"$(id -un)"'\Temp\Corvelle Launcher-2.0.1-updater-Ab3dE9\Corvelle Launcher-2.0.1-installer.msi'
fi
wine "$handoff" "$step" "$windows_installer" "${launcher_args[@]}"
check "the newer launcher replaced the older one" same_program "$work/new/expected-launcher.exe" "$install_dir/CorvelleLauncher.exe"
check "the WebView2 loader that the newer release ships is beside the launcher" \
  cmp -s "$work/WebView2Loader.dll" "$install_dir/WebView2Loader.dll"
check "no other program file appeared or went away ($(installed_files))" \
  test "$(installed_files)" = "$(printf '%s\n' $expected_files WebView2Loader.dll | sort | paste -sd' ')"
check "the studio folder and the web view profile are untouched" test "$(player_data_digest)" = "$before"
argv=$(launcher_argv) || fail "the launcher was not started again"
check "the launcher was started again with its arguments (got: $(printf '%s' "$argv" | tr '\n' '|'))" \
  test "$argv" = "$expected_argv"
if [ "$step" = nsis ]; then
  check "the uninstall entry names version 2.0.1" \
    bash -c "wine reg query '$uninstall_key' /v DisplayVersion | grep -q '2\.0\.1'"
else
  check "the upgrade left one installed product" test "$(wine uninstaller --list | grep -c 'Corvelle Launcher')" = 1
fi
wineserver -k
sleep 1

# 3. A quiet uninstall removes the program and keeps the player's data.
if [ "$step" = nsis ]; then
  wine "$install_dir/uninstall.exe" /S
else
  wine msiexec /x "$windows_installer" /quiet
fi
# The NSIS uninstaller runs from a copy in the temporary folder: wait for it.
wineserver -w
check "the program folder is gone" test ! -e "$install_dir"
check "the Start-menu shortcut is gone" test ! -e "$shortcut"
check "the launcher is no longer listed among the installed programs" \
  bash -c '! wine uninstaller --list | tr -d "\r" | grep -q "|||Corvelle Launcher$"'
check "the studio folder and the web view profile are kept" test "$(player_data_digest)" = "$before"
echo "PASS: $step"
