#!/usr/bin/env bash
# Builds the Windows build into build/windows: tallowen.exe, and with cpack
# its installer (Tallowen-<version>-windows-x64.exe) and portable zip
# (Tallowen-<version>-windows-x64.zip). Its libraries come first, from
# Debian's sources (tools/build-windows-deps.sh; stamped, so a rerun skips them).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build-windows-deps.sh -j "${JOBS:-$(nproc)}"
cmake --preset windows >/dev/null
cmake --build --preset windows -j "${JOBS:-$(nproc)}"
(cd build/windows && cpack >/dev/null)
echo "windows build: $PWD/build/windows/tallowen.exe"
ls -1 "$PWD"/build/windows/Tallowen-*-windows-x64.{exe,zip}
