# The Windows build's SDL2, SDL2_ttf (with FreeType) and SDL2_image: static
# libraries that tools/build-windows-deps.sh cross-compiles into one prefix.
# Puts them, their headers and the link settings they need on tallowen_sdl.
set(TALLOWEN_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build/windows-deps/prefix" CACHE PATH
    "Prefix holding the Windows SDL2, FreeType, SDL2_ttf and SDL2_image")

include(cmake/SdlPrefix.cmake)
tallowen_link_sdl_prefix("${TALLOWEN_WINDOWS_DEPS}" Windows tools/build-windows-deps.sh)

# SDL2main is linked into the program only (cmake/Windows.cmake): tests and
# benchmarks keep their own main().
foreach(_target SDL2::SDL2main)
  if(NOT TARGET ${_target})
    message(FATAL_ERROR "${TALLOWEN_WINDOWS_DEPS} has no ${_target}; rebuild it with tools/build-windows-deps.sh")
  endif()
endforeach()
