# SDL2, SDL2_ttf, SDL2_image and (on Linux and macOS) fontconfig, gathered on one interface target.
add_library(tallowen_sdl INTERFACE)
if(EMSCRIPTEN)
  # The browser libraries come from the prefix that tools/build-web-deps.sh fills.
  include(cmake/WebDeps.cmake)
elseif(WIN32)
  # The Windows libraries come from the prefix that tools/build-windows-deps.sh fills.
  include(cmake/WindowsDeps.cmake)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
  pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
  pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
  pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
  target_link_libraries(tallowen_sdl INTERFACE
    PkgConfig::SDL2 PkgConfig::SDL2_TTF PkgConfig::SDL2_IMAGE PkgConfig::FONTCONFIG)
  target_compile_definitions(tallowen_sdl INTERFACE TALLOWEN_HAVE_FONTCONFIG=1)
  # pixman scales the frame into a window of another size; without it SDL's own stretch serves.
  pkg_check_modules(PIXMAN IMPORTED_TARGET pixman-1)
  if(PIXMAN_FOUND)
    target_link_libraries(tallowen_sdl INTERFACE PkgConfig::PIXMAN)
    target_compile_definitions(tallowen_sdl INTERFACE TALLOWEN_HAVE_PIXMAN=1)
  endif()
endif()

# toml++ (read header-only) and CLI11, both header libraries: toml++ for the
# settings file and the question packs (every build), CLI11 for the desktop's
# command line. Their folders are linked into one of the build tree's own, so a
# cross build takes these headers without the host's /usr/include.
find_path(TALLOWEN_TOMLPLUSPLUS_INCLUDE toml++/toml.h)
# A cross build's root path may hold neither; the headers are the same for every target.
if(NOT TALLOWEN_TOMLPLUSPLUS_INCLUDE)
  # The browser's toolchain searches its own system root only; the host's Debian package serves.
  find_path(TALLOWEN_TOMLPLUSPLUS_INCLUDE toml++/toml.h NO_CMAKE_FIND_ROOT_PATH PATHS /usr/include /usr/local/include)
endif()
if(NOT EXISTS "${TALLOWEN_TOMLPLUSPLUS_INCLUDE}/toml++/toml.h")
  message(FATAL_ERROR "toml++ is missing (Debian package libtomlplusplus-dev, installed by tools/install-deps.sh)")
endif()
set(_header_libs ${CMAKE_BINARY_DIR}/header-libs)
file(MAKE_DIRECTORY ${_header_libs})
file(CREATE_LINK ${TALLOWEN_TOMLPLUSPLUS_INCLUDE}/toml++ ${_header_libs}/toml++ SYMBOLIC)
add_library(tallowen_toml INTERFACE)
target_include_directories(tallowen_toml SYSTEM INTERFACE ${_header_libs})
if(NOT EMSCRIPTEN)
  find_path(TALLOWEN_CLI11_INCLUDE CLI/CLI.hpp)
  if(NOT TALLOWEN_CLI11_INCLUDE)
    find_path(TALLOWEN_CLI11_INCLUDE CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH)
  endif()
  if(NOT EXISTS "${TALLOWEN_CLI11_INCLUDE}/CLI/CLI.hpp")
    message(FATAL_ERROR "CLI11 is missing (Debian package libcli11-dev, installed by tools/install-deps.sh)")
  endif()
  file(CREATE_LINK ${TALLOWEN_CLI11_INCLUDE}/CLI ${_header_libs}/CLI SYMBOLIC)
  add_library(tallowen_settings_libs INTERFACE)
  target_link_libraries(tallowen_settings_libs INTERFACE tallowen_toml)
endif()
