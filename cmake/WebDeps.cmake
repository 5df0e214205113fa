# The browser build's SDL2, SDL2_ttf (with FreeType) and SDL2_image: static
# WebAssembly libraries that tools/build-web-deps.sh installs into one prefix.
# Puts them, their headers and the link settings they need on tallowen_sdl.
set(TALLOWEN_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Prefix holding the WebAssembly SDL2, FreeType, SDL2_ttf and SDL2_image")

foreach(_config SDL2/SDL2Config.cmake SDL2_ttf/SDL2_ttfConfig.cmake SDL2_image/SDL2_imageConfig.cmake)
  if(NOT EXISTS "${TALLOWEN_WEB_DEPS}/lib/cmake/${_config}")
    message(FATAL_ERROR
      "The browser build's libraries are missing from ${TALLOWEN_WEB_DEPS} "
      "(no lib/cmake/${_config}). Build them with tools/build-web-deps.sh.")
  endif()
endforeach()

# A function keeps the search settings to itself; the imported targets it
# makes still belong to the calling directory.
function(_tallowen_find_web_deps)
  # Emscripten's sysroot carries an SDL2 config of its own that stands for
  # the SDL2 port (-sUSE_SDL=2), which Debian's emscripten cannot download:
  # the prefix is searched first, and the configs are taken from it alone.
  # FreeType is found by CMake's FindFreetype (from SDL2_ttf's config), which
  # looks below the root path, hence the prefix there too.
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TALLOWEN_WEB_DEPS}")
  set(_where PATHS "${TALLOWEN_WEB_DEPS}" NO_DEFAULT_PATH)

  # SDL2_image's config asks for libpng and libjpeg whenever PNG or JPEG are
  # enabled, though stb_image decodes them: empty targets answer that.
  foreach(_dep PNG::PNG JPEG::JPEG)
    if(NOT TARGET ${_dep})
      add_library(${_dep} INTERFACE IMPORTED)
    endif()
  endforeach()

  find_package(SDL2 2.26 CONFIG REQUIRED ${_where})
  find_package(SDL2_ttf 2.20 CONFIG REQUIRED ${_where})
  find_package(SDL2_image 2.6 CONFIG REQUIRED ${_where})
  foreach(_target SDL2::SDL2-static SDL2_ttf::SDL2_ttf-static SDL2_image::SDL2_image-static Freetype::Freetype)
    if(NOT TARGET ${_target})
      message(FATAL_ERROR "${TALLOWEN_WEB_DEPS} has no ${_target}; rebuild it with tools/build-web-deps.sh")
    endif()
  endforeach()
  message(STATUS "Browser libraries: SDL2 ${SDL2_VERSION}, SDL2_ttf ${SDL2_ttf_VERSION}, "
                 "SDL2_image ${SDL2_image_VERSION} from ${TALLOWEN_WEB_DEPS}")
endfunction()
_tallowen_find_web_deps()

# SDL2_ttf's static target names FreeType but not SDL2, so SDL2 is linked
# explicitly. The include directories come with the targets (include/SDL2
# among them, so <SDL.h>, <SDL_ttf.h> and <SDL_image.h> resolve).
target_link_libraries(tallowen_sdl INTERFACE
  SDL2_image::SDL2_image-static
  SDL2_ttf::SDL2_ttf-static
  Freetype::Freetype
  SDL2::SDL2-static)

# Link settings for SDL2 built outside emscripten's ports. Its audio code
# calls the JS helpers autoResumeAudioContext and dynCall, which emscripten
# only includes when asked. The audio subsystem is trimmed from the current
# build, so nothing calls them and the optimiser drops them again; they stay
# so that a build with audio links and runs. CMake and Ninja mangle the `$`
# of their names on a command line, so they travel in a response file. USE_SDL=0 drops
# emscripten's JavaScript SDL 1.2 emulation (library_sdl.js, on by default),
# so an SDL function missing from the static library fails the link instead
# of binding to a JavaScript stand-in with another ABI.
set(_tallowen_web_deps_rsp "${CMAKE_BINARY_DIR}/tallowen-web-deps-link.rsp")
set(_tallowen_web_deps_flags [=[-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=$autoResumeAudioContext,$dynCall -sUSE_SDL=0]=])
if(EXISTS "${_tallowen_web_deps_rsp}")
  file(READ "${_tallowen_web_deps_rsp}" _tallowen_web_deps_old)
else()
  set(_tallowen_web_deps_old "")
endif()
# Written only on a change, so the link step is not redone for nothing.
if(NOT _tallowen_web_deps_old STREQUAL "${_tallowen_web_deps_flags}\n")
  file(WRITE "${_tallowen_web_deps_rsp}" "${_tallowen_web_deps_flags}\n")
endif()
target_link_options(tallowen_sdl INTERFACE "@${_tallowen_web_deps_rsp}")
# Relinks when the response file changes (for targets that link tallowen_sdl).
set_property(TARGET tallowen_sdl APPEND PROPERTY INTERFACE_LINK_DEPENDS "${_tallowen_web_deps_rsp}")
