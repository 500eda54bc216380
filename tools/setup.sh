#!/bin/sh
# Installs the Debian packages Tandemo needs to build and test, when any is missing.
set -e
PACKAGES="cmake ninja-build g++ make pkg-config libgtest-dev qt6-base-dev
  gcc-m68k-linux-gnu binutils-m68k-linux-gnu nlohmann-json3-dev zlib1g-dev
  xvfb xauth clang libclang-rt-14-dev libasound2-dev socat gdb-multiarch
  dpkg-dev lintian desktop-file-utils appstream man-db libx11-dev"
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
