# The browser build's SDL2, SDL2_ttf (with FreeType) and SDL2_image: static
# WebAssembly libraries that tools/build-web-deps.sh installs into one prefix.
# Puts them, their headers and the link settings they need on tallowen_sdl.
set(TALLOWEN_WEB_DEPS "${CMAKE_SOURCE_DIR}/build/web-deps/prefix" CACHE PATH
    "Prefix holding the WebAssembly SDL2, FreeType, SDL2_ttf and SDL2_image")

include(cmake/SdlPrefix.cmake)
tallowen_link_sdl_prefix("${TALLOWEN_WEB_DEPS}" browser tools/build-web-deps.sh)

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
