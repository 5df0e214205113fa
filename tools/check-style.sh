#!/usr/bin/env bash
# Fails on a formatting difference (clang-format, the tree's .clang-format) or a
# clang-tidy warning (the tree's .clang-tidy) in the project's own C++ files.
#
#   tools/check-style.sh [BUILD_DIR]     (default: build/default, the default preset's build)
#
# clang-tidy reads the build's compile_commands.json and runs over the files in
# parallel. A file's clean result is remembered (in BUILD_DIR/style-check/) under
# a key made of the file, every project header, .clang-tidy and the file's compile
# command, so a second run checks again only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build/default}
JOBS=${JOBS:-$(nproc)}
CLANG_FORMAT=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
CLANG_TIDY=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy)}

mapfile -t sources < <(git ls-files -- '*.cpp' '*.h' '*.c')
status=0

echo "clang-format: ${#sources[@]} files"
if ! "$CLANG_FORMAT" --dry-run --Werror "${sources[@]}"; then
  echo "clang-format: the files above differ from .clang-format (clang-format -i FILE mends them)" >&2
  status=1
fi

if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  echo "no $BUILD/compile_commands.json: configure the build first (cmake --preset default)" >&2
  exit 1
fi

# The project's own translation units in the build, each once, with its compile command.
mapfile -t units < <(python3 - "$BUILD/compile_commands.json" "$ROOT" <<'PY'
import json, os, sys
entries = json.load(open(sys.argv[1]))
root = os.path.realpath(sys.argv[2])
seen = set()
for e in entries:
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith(("game/", "shared/", "tests/", "bench/")) and rel not in seen:
        seen.add(rel)
        print(rel)
PY
)

cache="$BUILD/style-check"
mkdir -p "$cache"
common=$( { cat .clang-tidy; "$CLANG_TIDY" --version; git ls-files -z -- '*.h' | xargs -0 cat; } | sha256sum | cut -c1-64)
export ROOT BUILD CLANG_TIDY cache common
check_unit() {
  local unit=$1 key out
  key=$( { echo "$common"; grep -F "\"$ROOT/$unit\"" "$BUILD/compile_commands.json"; cat "$unit"; } | sha256sum | cut -c1-64)
  [[ -f "$cache/$key" ]] && return 0
  if out=$("$CLANG_TIDY" -p "$BUILD" --quiet "$unit" 2>&1) && ! grep -q -e 'warning:' -e 'error:' <<<"$out"; then
    touch "$cache/$key"
    return 0
  fi
  printf '%s\n' "$out" | grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed ' -e '^Use -header-filter' >&2
  return 1
}
export -f check_unit

echo "clang-tidy: ${#units[@]} files, $JOBS at a time"
if ! printf '%s\n' "${units[@]}" | xargs -P "$JOBS" -I{} bash -c 'check_unit "$1"' _ {}; then
  echo "clang-tidy: the warnings above are to be mended" >&2
  status=1
fi
[[ $status == 0 ]] && echo "style: clean"
exit $status
