#!/usr/bin/env bash
# Builds the Debian package: a Release build configured for /usr, packed by CPack.
#
#   tools/make-deb.sh [BUILD_DIR]      (default: build/deb)
#
# The last line of the output is the path of the .deb. Install it with
#   sudo apt-get install ./build/deb/tallowen_<version>_<arch>.deb
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build/deb}"
JOBS="${JOBS:-$(nproc)}"

TALLOWEN_WITH_WEB=0 tools/install-deps.sh >&2

cmake -S . -B "$BUILD_DIR" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DTALLOWEN_BUILD_TESTS=OFF \
  -DTALLOWEN_BUILD_BENCH=OFF \
  -DTALLOWEN_SANITIZE=OFF \
  -DTALLOWEN_REQUIRE_ICON_PNG=ON >&2
cmake --build "$BUILD_DIR" -j "$JOBS" >&2

# A package left from an earlier version would pass for this one's.
rm -f "$BUILD_DIR"/tallowen_*.deb
(cd "$BUILD_DIR" && cpack -G DEB >&2)

shopt -s nullglob
debs=("$BUILD_DIR"/tallowen_*.deb)
if ((${#debs[@]} != 1)); then
  echo "make-deb: expected one tallowen_*.deb in $BUILD_DIR, found ${#debs[@]}" >&2
  exit 1
fi
realpath "${debs[0]}"
