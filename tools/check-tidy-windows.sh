#!/usr/bin/env bash
# Fails on a clang-tidy warning (the tree's .clang-tidy) in the Windows-only code: the
# project's translation units that have `_WIN32` parts, themselves or in a project header
# they include, checked with the Windows build's compile commands (MinGW-w64's C++ library
# and Windows headers, the Windows SDL). The rest is the same code on every system and is
# checked by tools/check-style.sh.
#
#   tools/check-tidy-windows.sh [BUILD_DIR]     (default: build/windows, after tools/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib/clang-tidy-units.sh
source tools/lib/clang-tidy-units.sh
ROOT=$PWD
BUILD=${1:-build/windows}
CXX=${MINGW_CXX:-x86_64-w64-mingw32-g++-posix}

if [[ ! -f "$BUILD/compile_commands.json" ]]; then
  echo "no $BUILD/compile_commands.json: build the Windows build first (tools/build-windows.sh)" >&2
  exit 1
fi

# clang takes the target from the compiler's name in each command; it is given MinGW's own
# C++ library and Windows headers, but keeps its own built-in headers (GCC's intrinsics
# headers use GCC's built-ins).
args=(--extra-arg=-nostdinc++)
while read -r dir; do
  case "$dir" in
    */gcc/*/include | */gcc/*/include-fixed) ;;
    *) args+=("--extra-arg=-isystem$dir") ;;
  esac
done < <(echo | "$CXX" -std=c++20 -E -x c++ - -v 2>&1 |
  sed -n '/#include <...> search starts here/,/End of search list/p' | grep '^ /' | sed 's/^ //')

mapfile -t units < <(python3 - "$ROOT" "$BUILD" <<'PY'
import json, os, re, sys
root = os.path.realpath(sys.argv[1])
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
def windows_parts(path, seen):
    if path in seen or not os.path.isfile(path):
        return False
    seen.add(path)
    text = open(path, encoding="utf-8").read()
    if "_WIN32" in text:
        return True
    for name in include.findall(text):
        for base in (os.path.dirname(path), os.path.join(root, "game"), os.path.join(root, "shared")):
            if windows_parts(os.path.join(base, name), seen):
                return True
    return False
units = set()
for e in json.load(open(os.path.join(sys.argv[2], "compile_commands.json"))):
    path = os.path.realpath(os.path.join(e["directory"], e["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith(("game/", "shared/", "tests/")) and rel.endswith(".cpp") and windows_parts(path, set()):
        units.add(rel)
print("\n".join(sorted(units)))
PY
)

if ! for unit in "${units[@]}"; do printf '%s\t%s\n' "$BUILD" "$unit"; done |
  tidy_units "clang-tidy (Windows build)" "$BUILD/style-check" "${args[@]}"; then
  echo "clang-tidy: the warnings above, in the Windows build, are to be mended" >&2
  exit 1
fi
echo "clang-tidy (Windows build): clean"
