#!/usr/bin/env bash
# Builds the Windows build's libraries -- SDL2, FreeType, SDL2_ttf and
# SDL2_image -- for 64-bit Windows with Debian's MinGW-w64 cross compilers,
# from the same Debian source packages the browser build uses, as static
# libraries in one prefix. The program links them in, so tallowen.exe needs
# no DLL beside it. The `windows` preset points TALLOWEN_WINDOWS_DEPS at that
# prefix and cmake/WindowsDeps.cmake links the game against it.
#
#   tools/build-windows-deps.sh [--refresh] [--force] [-j N]
#
#   --refresh  download the source packages again (to pick up a Debian update)
#   --force    forget the stamps and the build trees and build everything anew
#   -j N       parallel compile jobs (default 4, or TALLOWEN_WINDOWS_DEPS_JOBS)
#
# Everything lives under build/windows-deps/ (or TALLOWEN_WINDOWS_DEPS_DIR):
#   src/     the source packages and their unpacked trees
#   build/   one CMake build tree per library
#   prefix/  the installed libraries; prefix/share/tallowen-windows-deps/
#            holds one stamp per library
#
# Each library is built only when its stamp (source version, a hash of every
# setting, the installed files) no longer matches; a rerun with nothing to
# do takes a fraction of a second.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps_tag=build-windows-deps
work=${TALLOWEN_WINDOWS_DEPS_DIR:-$root/build/windows-deps}
stamp_dir_name=tallowen-windows-deps
jobs=${TALLOWEN_WINDOWS_DEPS_JOBS:-4}
# shellcheck source=lib/debian-source-libs.sh
source "$root/tools/lib/debian-source-libs.sh"
parse_deps_args "$@"

toolchain_file=$root/cmake/toolchains/mingw-w64-x86_64.cmake

ensure_tools() {
  local missing=()
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || missing+=(g++-mingw-w64-x86-64-posix)
  command -v dpkg-source >/dev/null || missing+=(dpkg-dev)
  command -v ninja >/dev/null || missing+=(ninja-build)
  command -v cmake >/dev/null || missing+=(cmake)
  if ((${#missing[@]})); then
    log "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${SUDO[@]}" apt-get update -qq
    "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# --- Library settings --------------------------------------------------------
sdl2_args=(
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
  -DSDL_INSTALL_TESTS=OFF -DSDL_CCACHE=OFF -DSDL_WERROR=OFF
  # The game links its own C runtime statically; SDL must not bring a
  # second, dynamic one.
  -DSDL_LIBC=ON
)
freetype_args=(
  -DBUILD_SHARED_LIBS=OFF
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
)
ttf_args=(
  -DBUILD_SHARED_LIBS=OFF
  -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF
)
image_args=(
  -DBUILD_SHARED_LIBS=OFF
  -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
  -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF
  # PNG (with transparency) and JPEG (the photos of question packs) through
  # stb_image, and nothing else.
  -DSDL2IMAGE_BACKEND_STB=ON -DSDL2IMAGE_BACKEND_WIC=OFF
  -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=OFF
  -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF
  -DSDL2IMAGE_JPG=ON -DSDL2IMAGE_JPG_SAVE=OFF -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF
  -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF
  -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF
  -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF
  -DSDL2IMAGE_XV=OFF
)

# --- Main ----------------------------------------------------------------------
ensure_tools
toolchain_id="$(x86_64-w64-mingw32-g++-posix -dumpfullversion) $(sha256sum <"$toolchain_file" | cut -c1-16)"
configure_cmd=(cmake)
common_args=(-DCMAKE_TOOLCHAIN_FILE="$toolchain_file")
deps_init
fetch_sources

# Order matters: each library finds the ones before it in the prefix.
build_lib sdl2 libsdl2 "" "" "${sdl2_args[@]}"
build_lib freetype freetype "" "" "${freetype_args[@]}"
build_lib sdl2_ttf libsdl2-ttf "sdl2 freetype" "" "${ttf_args[@]}"
build_lib sdl2_image libsdl2-image "sdl2" "" "${image_args[@]}"
log "prefix ready: $prefix"
