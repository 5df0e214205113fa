# Shared part of tools/check-style.sh and tools/check-tidy-windows.sh: runs clang-tidy
# (the tree's .clang-tidy) over translation units, JOBS at a time. Sourced, not run.
#
#   tidy_units LABEL CACHE_DIR [EXTRA_ARG...] < UNITS
#
# UNITS: one line per unit, "BUILD_DIR<TAB>FILE", FILE relative to ROOT, checked with
# BUILD_DIR's compile_commands.json. EXTRA_ARG: more clang-tidy arguments for every unit.
# A unit's clean result is remembered in CACHE_DIR under a key made of .clang-tidy,
# clang-tidy's version, every project header, the extra arguments, the unit's compile
# command and the unit itself, so a second run checks again only what changed. Prints the
# warnings and returns 1 when any unit has one. Needs ROOT; CLANG_TIDY (the clang-tidy to
# run) and JOBS are taken from the environment when set there.

CLANG_TIDY=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy)}
JOBS=${JOBS:-$(nproc)}

# One unit; xargs runs each in a shell of its own, which gets the rest from the environment.
tidy_unit() {
  local build=${1%%$'\t'*} unit=${1#*$'\t'} key out extra=()
  [[ -n $TIDY_EXTRA ]] && mapfile -t extra <<<"$TIDY_EXTRA"
  key=$( { echo "$TIDY_COMMON"; grep -F "\"$ROOT/$unit\"" "$build/compile_commands.json"; cat "$unit"; } |
    sha256sum | cut -c1-64)
  [[ -f "$TIDY_CACHE/$key" ]] && return 0
  if out=$("$CLANG_TIDY" -p "$build" --quiet "${extra[@]}" "$unit" 2>&1) &&
    ! grep -q -e 'warning:' -e 'error:' <<<"$out"; then
    touch "$TIDY_CACHE/$key"
    return 0
  fi
  printf '%s\n' "$out" | grep -v -e '^[0-9]* warnings\? generated' -e '^Suppressed ' -e '^Use -header-filter' >&2
  return 1
}

tidy_units() {
  local label=$1 cache=$2 units
  shift 2
  units=$(cat)
  mkdir -p "$cache"
  TIDY_CACHE=$cache
  TIDY_EXTRA=$(printf '%s\n' "$@")
  TIDY_COMMON=$( { cat .clang-tidy; "$CLANG_TIDY" --version; git ls-files -z -- '*.h' | xargs -0 cat; echo "$TIDY_EXTRA"; } |
    sha256sum | cut -c1-64)
  export ROOT CLANG_TIDY TIDY_CACHE TIDY_EXTRA TIDY_COMMON
  export -f tidy_unit
  echo "$label: $(grep -c . <<<"$units") files, $JOBS at a time"
  xargs -P "$JOBS" -I{} bash -c 'tidy_unit "$1"' _ {} <<<"$units"
}
