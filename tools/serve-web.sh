#!/usr/bin/env bash
# Serves a folder of the browser build on http://127.0.0.1:PORT/ (local only).
#   tools/serve-web.sh [FOLDER] [PORT]
# FOLDER defaults to build/web/dist, PORT to 8080. The page and the game's files
# (index.html, app.js, style.css, tallowen.js, tallowen.wasm) must sit in FOLDER.
set -euo pipefail
cd "$(dirname "$0")/.."
DIR="${1:-build/web/dist}"
PORT="${2:-8080}"
if [[ ! -d "$DIR" ]]; then
  echo "serve-web: no folder $DIR (build the browser build first, or name a folder)" >&2
  exit 1
fi
if [[ ! -f "$DIR/index.html" ]]; then
  echo "serve-web: warning: $DIR has no index.html" >&2
fi
echo "serve-web: http://127.0.0.1:$PORT/ from $DIR"
exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$DIR"
