# Shared part of the scripts that build the game's libraries (SDL2, FreeType,
# SDL2_ttf, SDL2_image) for another target from Debian's own source packages:
# tools/build-web-deps.sh (WebAssembly) and tools/build-windows-deps.sh
# (64-bit Windows). Sourced, not run. The caller sets, before calling
# `deps_init`:
#
#   deps_tag        name in messages ("build-web-deps")
#   work            the work directory (src/, build/, prefix/ below it)
#   stamp_dir_name  directory below prefix/share that holds the stamps
#   jobs            the default number of build jobs (`parse_deps_args "$@"`
#                   then reads the command line)
#   toolchain_id    text that changes when the compiler does (hashed)
#   configure_cmd   array: the command that runs CMake's configure step
#                   (`emcmake cmake`, or `cmake`)
#   common_args     array: CMake arguments every library gets
#
# Each library is built only when needed. Its stamp records the source
# version, a hash of every setting that shapes the build (compiler, prefix,
# CMake arguments, the settings of the libraries it is compiled against) and
# the files it installed; a library whose stamp matches and whose files are
# all still in the prefix is skipped, so a rerun with nothing to do touches
# neither apt nor the network. A build tree is reused when its configure
# settings match.

log() { printf '%s: %s\n' "$deps_tag" "$*"; }
die() { printf '%s: error: %s\n' "$deps_tag" "$*" >&2; exit 1; }

# The command line both scripts take: --refresh, --force, -j N, -h; sets
# refresh, force and jobs (its default set by the caller).
parse_deps_args() {
  refresh=0
  force=0
  while (($#)); do
    case $1 in
      --refresh) refresh=1 ;;
      --force) force=1 ;;
      -j) jobs=$2; shift ;;
      -j*) jobs=${1#-j} ;;
      -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
      *) echo "$deps_tag: unknown argument '$1'" >&2; exit 2 ;;
    esac
    shift
  done
}

SUDO=()
if [[ "$(id -u)" != "0" ]]; then
  SUDO=(sudo)
fi

deps_init() {
  prefix=$work/prefix
  src=$work/src
  stamps=$prefix/share/$stamp_dir_name
  # The prefix goes into compiler flags unquoted (FreeType's -I).
  [[ $work != *[[:space:]]* ]] || die "the work directory '$work' must not contain spaces"
  if ((force)); then
    rm -rf "$work/build" "$stamps"
  fi
}

# --- Debian source packages --------------------------------------------------
src_list=/etc/apt/sources.list.d/tallowen-deb-src.sources

# A deb-src twin of every enabled deb stanza in debian.sources: the same
# URIs, suites, components and Signed-By, so apt verifies the sources with
# the archive's own key.
deb_src_entries() {
  local main=/etc/apt/sources.list.d/debian.sources
  [[ -f $main ]] || die "$main is missing; add a deb-src entry for Debian by hand"
  awk '
    BEGIN { RS = ""; FS = "\n" }
    {
      types = ""; body = ""
      for (i = 1; i <= NF; i++) {
        if ($i ~ /^#/) continue
        if ($i ~ /^Types:/) { types = $i; continue }
        body = body $i "\n"
      }
      if (types ~ /(^|[ \t])deb([ \t]|$)/)
        printf "%sTypes: deb-src\n%s", (n++ ? "\n" : ""), body
    }' "$main"
}

have_source_lists() {
  apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package: libsdl2$'
}

ensure_deb_src() {
  local want
  if have_source_lists; then
    ((refresh)) || return 0
  else
    want=$(deb_src_entries)
    if [[ ! -f $src_list ]] || [[ "$(cat "$src_list")" != "$want" ]]; then
      log "adding $src_list"
      printf '%s\n' "$want" | "${SUDO[@]}" tee "$src_list" >/dev/null
    fi
  fi
  log "apt-get update (for the source lists)"
  "${SUDO[@]}" apt-get update -qq
  have_source_lists || die "apt still knows no source package libsdl2"
}

dsc_version() { sed -n 's/^Version: *//p' "$1" | head -n1; }

# The newest .dsc of a source package in $src, by Debian version order.
newest_dsc() {
  local pkg=$1 best="" f
  for f in "$src/${pkg}"_*.dsc; do
    [[ -e $f ]] || continue
    if [[ -z $best ]] || dpkg --compare-versions "$(dsc_version "$f")" gt "$(dsc_version "$best")"; then
      best=$f
    fi
  done
  printf '%s' "$best"
}

source_packages=(libsdl2 freetype libsdl2-ttf libsdl2-image)

fetch_sources() {
  local need=$refresh pkg
  for pkg in "${source_packages[@]}"; do
    [[ -n "$(newest_dsc "$pkg")" ]] || need=1
  done
  ((need)) || return 0
  ensure_deb_src
  mkdir -p "$src"
  log "downloading ${source_packages[*]}"
  # apt-get source keeps files that are already there and match.
  if ! (cd "$src" && apt-get source --download-only -qq "${source_packages[@]}") \
    >"$src/download.log" 2>&1; then
    cat "$src/download.log" >&2
    die "apt-get source failed"
  fi
  for pkg in "${source_packages[@]}"; do
    [[ -n "$(newest_dsc "$pkg")" ]] || die "apt-get source did not deliver $pkg"
  done
}

# Unpacks a source package (with Debian's patches) once; prints its tree.
unpack() {
  local dsc=$1 tree
  tree=$src/$(basename "$dsc" .dsc)
  if [[ ! -d $tree ]]; then
    rm -rf "$tree.tmp"
    dpkg-source -x "$dsc" "$tree.tmp" >"$src/unpack.log" 2>&1 ||
      { cat "$src/unpack.log" >&2; die "dpkg-source failed on $dsc"; }
    mv "$tree.tmp" "$tree"
  fi
  printf '%s' "$tree"
}

# --- Building one library ----------------------------------------------------
# Settings hash of each library handled so far; a library folds in the hashes
# of the libraries it is compiled against, so a rebuilt SDL2 rebuilds SDL2_ttf
# and SDL2_image too.
declare -A lib_hash=()

stamp_field() { sed -n "s/^$2=//p" "$1" 2>/dev/null | head -n1; }

# A library is current when its stamp matches and every file it installed is
# still there.
is_current() {
  local stamp=$1 version=$2 hash=$3 f
  [[ -f $stamp ]] || return 1
  [[ "$(stamp_field "$stamp" version)" == "$version" ]] || return 1
  [[ "$(stamp_field "$stamp" settings)" == "$hash" ]] || return 1
  grep -q '^file=' "$stamp" || return 1
  while IFS= read -r f; do
    [[ -e $f ]] || return 1
  done < <(sed -n 's/^file=//p' "$stamp")
}

# build_lib NAME SOURCE_PACKAGE "DEPENDENCIES" "EXTRA_HASH_INPUT" [CMAKE_ARGS...]
build_lib() {
  local name=$1 pkg=$2 deps=$3 extra=$4
  shift 4
  local dsc version tree bld stamp hash t0 dep upstream=""
  for dep in $deps; do
    upstream+="$dep=${lib_hash[$dep]:?$dep must be built before $name} "
  done
  dsc=$(newest_dsc "$pkg")
  version=$(dsc_version "$dsc")
  stamp=$stamps/$name.stamp
  bld=$work/build/$name

  local args=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=MinSizeRel
    -DCMAKE_INSTALL_PREFIX="$prefix"
    -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_FIND_ROOT_PATH="$prefix"
    -DCMAKE_PREFIX_PATH="$prefix"
    "${common_args[@]}"
    "$@"
  )
  hash=$(printf '%s\n' "$name" "$version" "$toolchain_id" "$prefix" \
    "${args[@]}" "$upstream" "$extra" | sha256sum | cut -c1-16)
  lib_hash[$name]=$hash

  if ((!force)) && is_current "$stamp" "$version" "$hash"; then
    log "$name $version: up to date"
    return
  fi

  t0=$SECONDS
  tree=$(unpack "$dsc")
  if ((force)) || [[ "$(cat "$bld/.tallowen-settings" 2>/dev/null)" != "$hash" ]]; then
    rm -rf "$bld"
    mkdir -p "$bld"
    log "$name $version: configuring"
    if ! "${configure_cmd[@]}" -S "$tree" -B "$bld" "${args[@]}" >"$bld/configure.log" 2>&1; then
      tail -n 40 "$bld/configure.log" >&2
      die "$name: configure failed (full log: $bld/configure.log)"
    fi
    printf '%s\n' "$hash" >"$bld/.tallowen-settings"
  fi
  log "$name $version: building"
  if ! cmake --build "$bld" -j "$jobs" >"$bld/build.log" 2>&1; then
    tail -n 40 "$bld/build.log" >&2
    die "$name: build failed (full log: $bld/build.log)"
  fi

  # Files of an earlier install of this library go first, so nothing stale
  # from other settings stays behind in the prefix.
  if [[ -f $stamp ]]; then
    sed -n 's/^file=//p' "$stamp" | while IFS= read -r f; do rm -f "$f"; done
    rm -f "$stamp"
  fi
  rm -f "$bld/install_manifest.txt"
  cmake --install "$bld" >"$bld/install.log" 2>&1 ||
    { tail -n 40 "$bld/install.log" >&2; die "$name: install failed"; }
  [[ -s $bld/install_manifest.txt ]] || die "$name: install wrote no manifest"

  mkdir -p "$stamps"
  {
    printf 'version=%s\nsettings=%s\n' "$version" "$hash"
    sed 's/^/file=/' "$bld/install_manifest.txt"
  } >"$stamp.tmp"
  mv "$stamp.tmp" "$stamp"
  log "$name $version: installed ($((SECONDS - t0)) s)"
}
