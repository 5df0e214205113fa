#!/usr/bin/env bash
# Builds the browser build's libraries -- SDL2, FreeType, SDL2_ttf and
# SDL2_image -- for WebAssembly with Debian's emscripten, from Debian's own
# source packages, as static MinSizeRel libraries in one prefix. The `web`
# preset points TALLOWEN_WEB_DEPS at that prefix and cmake/WebDeps.cmake
# links the game against it.
#
#   tools/build-web-deps.sh [--refresh] [--force] [-j N]
#
#   --refresh  download the source packages again (to pick up a Debian update)
#   --force    forget the stamps and the build trees and build everything anew
#   -j N       parallel compile jobs (default 4, or TALLOWEN_WEB_DEPS_JOBS)
#
# Everything lives under build/web-deps/ (or TALLOWEN_WEB_DEPS_DIR):
#   src/     the source packages and their unpacked trees
#   build/   one CMake build tree per library
#   prefix/  the installed libraries; prefix/share/tallowen-web-deps/ holds
#            one stamp per library
#
# Each library is built only when needed. Its stamp records the source
# version, a hash of every setting that shapes the build (compiler version,
# prefix, CMake arguments, the settings of the libraries it is compiled
# against) and the files it
# installed; a library whose stamp matches and whose files are all still in
# the prefix is skipped, so a rerun with nothing to do takes a fraction of a
# second and touches neither apt nor the network. A build tree is reused
# when its configure settings match, which matters for SDL2: its configure
# runs some 300 checks that each link through emcc (several minutes: 7-8 on
# a busy 16-core machine), while its compile takes under half a minute.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=${TALLOWEN_WEB_DEPS_DIR:-$root/build/web-deps}
prefix=$work/prefix
src=$work/src
stamps=$prefix/share/tallowen-web-deps
jobs=${TALLOWEN_WEB_DEPS_JOBS:-4}
refresh=0
force=0

while (($#)); do
  case $1 in
    --refresh) refresh=1 ;;
    --force) force=1 ;;
    -j) jobs=$2; shift ;;
    -j*) jobs=${1#-j} ;;
    -h|--help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "build-web-deps: unknown argument '$1'" >&2; exit 2 ;;
  esac
  shift
done

log() { printf 'build-web-deps: %s\n' "$*"; }
die() { printf 'build-web-deps: error: %s\n' "$*" >&2; exit 1; }

# The prefix goes into compiler flags unquoted (FreeType's -I below).
[[ $work != *[[:space:]]* ]] || die "the work directory '$work' must not contain spaces"

SUDO=()
if [[ "$(id -u)" != "0" ]]; then
  SUDO=(sudo)
fi

# --- Tools -------------------------------------------------------------------
# The same packages tools/install-deps.sh lists for the browser build; only
# these four are installed here, so a web-only machine need not pull in the
# desktop and test packages.
ensure_tools() {
  local missing=()
  command -v emcc >/dev/null && command -v emcmake >/dev/null || missing+=(emscripten)
  command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
  command -v ninja >/dev/null || missing+=(ninja-build)
  command -v cmake >/dev/null || missing+=(cmake)
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -qq
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  command -v node >/dev/null || die "node is missing (emscripten needs it)"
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

dsc_version() { sed -n 's/^Version: *//p' "$1" | head -n1; }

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

# --- Library settings --------------------------------------------------------
# FreeType keeps the TrueType driver, the sfnt tables and the anti-aliasing and
# monochrome rasterisers; the PostScript and bitmap font formats, the
# auto-hinter, SDF and SVG go. The game's fonts are TrueType; CFF fonts (.otf,
# Noto CJK .ttc) no longer open.
ft_modules='FT_USE_MODULE( FT_Driver_ClassRec, tt_driver_class )
FT_USE_MODULE( FT_Module_Class, sfnt_module_class )
FT_USE_MODULE( FT_Renderer_Class, ft_smooth_renderer_class )
FT_USE_MODULE( FT_Renderer_Class, ft_raster1_renderer_class )'

sdl2_args=(
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
  -DSDL_INSTALL_TESTS=OFF -DSDL_CCACHE=OFF -DSDL_WERROR=OFF
  # A software-surface game: the emscripten video driver draws the window
  # surface onto the canvas itself, so neither GL nor the 2D renderer is
  # needed (SDL_CreateRenderer reports an error instead).
  -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_RENDER=OFF -DSDL_OFFSCREEN=OFF
  # No sound, no game controllers: SDL_Init must not ask for these
  # subsystems (SDL_INIT_AUDIO, SDL_INIT_JOYSTICK, SDL_INIT_EVERYTHING fail).
  -DSDL_AUDIO=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF
  -DSDL_SENSOR=OFF
  # One thread; a pthread build would need SharedArrayBuffer on the page.
  -DSDL_PTHREADS=OFF
  # RLE-accelerated colour keys go (blits of such surfaces take the plain
  # path); every other blitter stays, since the game blits every frame.
  -DCMAKE_C_FLAGS=-DSDL_HAVE_RLE=0
)
freetype_args=(
  -DBUILD_SHARED_LIBS=OFF
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
)
ttf_args=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
)
image_args=(
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=OFF
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF
  # PNG (with transparency) through stb_image, and nothing else.
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF
  -DSDL2IMAGE_JPG=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF
  -DSDL2IMAGE_XV=OFF
  # stb_image is compiled with its JPEG decoder even when JPEG is off.
  -DCMAKE_C_FLAGS=-DSTBI_NO_JPEG
)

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
    # emcmake's default emulator adds --experimental-wasm-threads, which
    # current node rejects.
    -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)"
    "$@"
  )
  hash=$(printf '%s\n' "$name" "$version" "$emcc_version" "$prefix" \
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
    if ! emcmake cmake -S "$tree" -B "$bld" "${args[@]}" >"$bld/configure.log" 2>&1; then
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

# --- Main ----------------------------------------------------------------------
ensure_tools
# Debian's emcc needs Debian's node modules (acorn) for optimised links, and
# NodeSource's node does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian's emcc keeps its version in a file, which spares a rerun the
# interpreter start-up of `emcc -dumpversion`.
emcc_version=$(cat "$(dirname "$(command -v emcc)")/../share/emscripten/emscripten-version.txt" \
  2>/dev/null || emcc -dumpversion)

if ((force)); then
  rm -rf "$work/build" "$stamps"
fi
fetch_sources

ft_config=$work/build/freetype-modules
mkdir -p "$ft_config"
if [[ "$(cat "$ft_config/tallowen_ftmodule.h" 2>/dev/null)" != "$ft_modules" ]]; then
  printf '%s\n' "$ft_modules" >"$ft_config/tallowen_ftmodule.h"
fi
# FreeType reads its module list from the header named here (ftinit.c
# includes it), so the trimmed list needs no change to the source tree.
freetype_args+=("-DCMAKE_C_FLAGS=-DFT_CONFIG_MODULES_H='\"tallowen_ftmodule.h\"' -I$ft_config")

# Order matters: each library finds the ones before it in the prefix.
build_lib sdl2 libsdl2 "" "" "${sdl2_args[@]}"
build_lib freetype freetype "" "$ft_modules" "${freetype_args[@]}"
build_lib sdl2_ttf libsdl2-ttf "sdl2 freetype" "" "${ttf_args[@]}"
build_lib sdl2_image libsdl2-image "sdl2" "" "${image_args[@]}"
log "prefix ready: $prefix"
