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
deps_tag=build-web-deps
work=${TALLOWEN_WEB_DEPS_DIR:-$root/build/web-deps}
stamp_dir_name=tallowen-web-deps
jobs=${TALLOWEN_WEB_DEPS_JOBS:-4}
# shellcheck source=lib/debian-source-libs.sh
source "$root/tools/lib/debian-source-libs.sh"
parse_deps_args "$@"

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
  # PNG (with transparency) and JPEG (the photos of question packs) through
  # stb_image, and nothing else.
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF
  -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF
  -DSDL2IMAGE_XV=OFF
)

# --- Main ----------------------------------------------------------------------
ensure_tools
# Debian's emcc needs Debian's node modules (acorn) for optimised links, and
# NodeSource's node does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# Debian's emcc keeps its version in a file, which spares a rerun the
# interpreter start-up of `emcc -dumpversion`.
emcc_version=$(cat "$(dirname "$(command -v emcc)")/../share/emscripten/emscripten-version.txt" \
  2>/dev/null || emcc -dumpversion)

toolchain_id=$emcc_version
configure_cmd=(emcmake cmake)
# emcmake's default emulator adds --experimental-wasm-threads, which current
# node rejects.
common_args=(-DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)")
deps_init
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
