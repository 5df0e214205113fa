#!/usr/bin/env bash
# Fails on a formatting difference (clang-format, the tree's .clang-format) or a
# clang-tidy warning (the tree's .clang-tidy) in the project's own C and C++ files.
#
#   tools/check-style.sh [BUILD_DIR]     (default: build/default, the default preset's build)
#
# clang-tidy reads the build's compile_commands.json (for bench/, that of the bench
# preset's tree, configured here) and runs over the files in parallel. A file's clean result is remembered (in BUILD_DIR/style-check/) under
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

# The benchmarks are built in a tree of their own (the bench preset); configuring it is
# enough to have their compile commands.
BENCH_BUILD=${BENCH_BUILD:-build/bench}
if ! cmake --preset bench >/dev/null; then
  echo "cannot configure the benchmarks' build (cmake --preset bench) for clang-tidy" >&2
  exit 1
fi

# The project's own C++ translation units, each once, with the build whose compile command
# it is checked with: the default build's, and the bench build's for bench/.
mapfile -t units < <(python3 - "$ROOT" "$BUILD" "$BENCH_BUILD" <<'PY'
import json, os, sys
root = os.path.realpath(sys.argv[1])
seen = set()
for build, prefixes in ((sys.argv[2], ("game/", "shared/", "tests/")), (sys.argv[3], ("bench/",))):
    for e in json.load(open(os.path.join(build, "compile_commands.json"))):
        path = os.path.realpath(os.path.join(e["directory"], e["file"]))
        rel = os.path.relpath(path, root)
        if rel.startswith(prefixes) and rel.endswith((".cpp", ".c")) and rel not in seen:
            seen.add(rel)
            print(build + "\t" + rel)
PY
)

cache="$BUILD/style-check"
mkdir -p "$cache"
common=$( { cat .clang-tidy; "$CLANG_TIDY" --version; git ls-files -z -- '*.h' | xargs -0 cat; } | sha256sum | cut -c1-64)
export ROOT BUILD CLANG_TIDY cache common
check_unit() {
  local build=${1%%$'\t'*} unit=${1#*$'\t'} key out
  key=$( { echo "$common"; grep -F "\"$ROOT/$unit\"" "$build/compile_commands.json"; cat "$unit"; } | sha256sum | cut -c1-64)
  [[ -f "$cache/$key" ]] && return 0
  if out=$("$CLANG_TIDY" -p "$build" --quiet "$unit" 2>&1) && ! grep -q -e 'warning:' -e 'error:' <<<"$out"; then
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
