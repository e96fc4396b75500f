#!/bin/sh
# Installs the Debian packages the build needs (only those missing) and
# configures the build folder.
set -e
# fonts-hanazono draws the rare characters (CJK Extension B) the other fonts lack.
PKGS="build-essential cmake ninja-build ccache pkg-config qt6-base-dev libgl-dev libsqlite3-dev \
libsodium-dev libqpdf-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-wqy-microhei fonts-hanazono \
poppler-utils python3-xlrd python3-xlwt python3-olefile libxlsxwriter-dev zbar-tools qt6-translations-l10n \
libxcb1-dev xvfb openbox x11-utils xdotool"
MISSING=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || MISSING="$MISSING $p"
done
if [ -n "$MISSING" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends $MISSING
fi
cd "$(dirname "$0")/.."
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
