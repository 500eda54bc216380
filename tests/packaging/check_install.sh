#!/bin/sh
# Installs Tandemo into a temporary prefix and builds its Debian package, then checks both
# with the desktop's own tools: the desktop entry and the AppStream file validate, lintian
# finds no error in the package, the manual page renders and names every option, and the
# installed program (also after its tree was moved, and from the unpacked package) runs
# headless in the desktop mode and finds the demo firmware.
# Usage: check_install.sh BUILD_FOLDER
set -eu
BUILD=$(cd "$1" && pwd)
[ -f "$BUILD/firmware/demo.rom" ] || { echo "the demo firmware is not built; skipped"; exit 77; }
WORK=$(mktemp -d /tmp/tandemo-install-check-XXXXXX)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

check_tree() {  # $1: the prefix, $2: a name for this run
  P=$1
  for f in bin/tandemo share/tandemo/demo.rom share/tandemo/demo.sym share/tandemo/hello.prc \
      share/tandemo/debugger.hlp share/applications/org.tandemo.Tandemo.desktop \
      share/metainfo/org.tandemo.Tandemo.metainfo.xml share/man/man1/tandemo.1.gz \
      share/icons/hicolor/scalable/apps/tandemo.svg share/icons/hicolor/16x16/apps/tandemo.png \
      share/icons/hicolor/48x48/apps/tandemo.png share/icons/hicolor/256x256/apps/tandemo.png; do
    [ -f "$P/$f" ] || fail "$2: $f is not installed"
  done
  desktop-file-validate "$P/share/applications/org.tandemo.Tandemo.desktop" ||
    fail "$2: desktop-file-validate"
  grep -q '^Exec=tandemo --desktop %F$' "$P/share/applications/org.tandemo.Tandemo.desktop" ||
    fail "$2: the desktop entry does not start the desktop mode"
  appstreamcli validate --no-net --pedantic "$P/share/metainfo/org.tandemo.Tandemo.metainfo.xml" ||
    fail "$2: appstreamcli validate"

  "$P/bin/tandemo" --help > "$WORK/help.txt" || fail "$2: --help"
  grep -q '^usage: tandemo' "$WORK/help.txt" || fail "$2: --help shows no usage"
  MANWIDTH=200 man -l -E ascii "$P/share/man/man1/tandemo.1.gz" > "$WORK/man.txt" 2> "$WORK/man.err" ||
    fail "$2: man -l: $(cat "$WORK/man.err")"
  [ ! -s "$WORK/man.err" ] || fail "$2: man -l warns: $(cat "$WORK/man.err")"
  for option in $(grep -o -- '--[a-z][a-z-]*' "$WORK/help.txt" | sort -u); do
    grep -q -- "$option" "$WORK/man.txt" || fail "$2: the manual page does not name $option"
  done

  # The debugger finds the installed help page and the demo firmware's symbol map.
  printf '?\nln DrawHome\n' | (cd "$WORK" && env -u DISPLAY -u WAYLAND_DISPLAY \
    XDG_CONFIG_HOME="$WORK/$2-config" "$P/bin/tandemo" --headless --debug \
    --rom "$P/share/tandemo/demo.rom") > "$WORK/debug.out" 2>&1 || fail "$2: the debugger did not run"
  grep -q 'Tandemo debugger commands' "$WORK/debug.out" || fail "$2: no help page: $(cat "$WORK/debug.out")"
  grep -q 'DrawHome + \$0' "$WORK/debug.out" || fail "$2: no symbol map: $(cat "$WORK/debug.out")"
  rm -f "$WORK/pilot1024.ram"

  # From a folder of its own, with a fresh data folder: the desktop mode finds the installed
  # demo firmware, tells how to use one's own ROM, and keeps the RAM image in the data folder.
  mkdir -p "$WORK/$2/elsewhere" "$WORK/$2/data" "$WORK/$2/config" "$WORK/$2/runtime"
  chmod 700 "$WORK/$2/runtime"
  (cd "$WORK/$2/elsewhere" &&
    env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME="$WORK/$2/data" \
      XDG_CONFIG_HOME="$WORK/$2/config" XDG_RUNTIME_DIR="$WORK/$2/runtime" \
      "$P/bin/tandemo" --desktop --headless --seconds 1 > "$WORK/run.out" 2> "$WORK/run.err") ||
    fail "$2: the installed program did not run: $(cat "$WORK/run.err")"
  grep -q 'demo firmware' "$WORK/run.err" || fail "$2: no demo firmware notice: $(cat "$WORK/run.err")"
  grep -q '^executed [1-9]' "$WORK/run.err" || fail "$2: nothing executed: $(cat "$WORK/run.err")"
  [ -f "$WORK/$2/data/tandemo/pilot1024.ram" ] || fail "$2: no RAM image in the data folder"
  [ -z "$(ls -A "$WORK/$2/elsewhere")" ] || fail "$2: files written to the current folder"
}

# cmake --install into a prefix, then the same tree moved elsewhere.
cmake --install "$BUILD" --prefix "$WORK/prefix" > "$WORK/install.log" ||
  fail "cmake --install: $(cat "$WORK/install.log")"
check_tree "$WORK/prefix" installed
mv "$WORK/prefix" "$WORK/moved"
check_tree "$WORK/moved" moved

# The Debian package.
(cd "$BUILD" && cpack -G DEB -B "$WORK/package" > "$WORK/cpack.log" 2>&1) ||
  fail "cpack: $(cat "$WORK/cpack.log")"
DEB=$(ls "$WORK"/package/tandemo_*.deb)
lintian --fail-on error --suppress-tags-from-file /dev/null "$DEB" > "$WORK/lintian.txt" 2>&1 ||
  fail "lintian: $(cat "$WORK/lintian.txt")"
cat "$WORK/lintian.txt"
dpkg-deb -f "$DEB" Depends | grep -q 'libqt6widgets6' || fail "the package does not depend on Qt"
dpkg -x "$DEB" "$WORK/root"
check_tree "$WORK/root/usr" package
echo "install, package and installed program checked"
