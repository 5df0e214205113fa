#!/usr/bin/env bash
# Installs what is missing, builds the desktop game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
TALLOWEN_WITH_WEB=0 tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target tallowen
exec ./build/default/tallowen
