# The Windows build's SDL2, SDL2_ttf (with FreeType) and SDL2_image: static
# libraries that tools/build-windows-deps.sh cross-compiles into one prefix.
# Puts them, their headers and the link settings they need on tallowen_sdl.
set(TALLOWEN_WINDOWS_DEPS "${CMAKE_SOURCE_DIR}/build/windows-deps/prefix" CACHE PATH
    "Prefix holding the Windows SDL2, FreeType, SDL2_ttf and SDL2_image")

foreach(_config SDL2/SDL2Config.cmake SDL2_ttf/SDL2_ttfConfig.cmake SDL2_image/SDL2_imageConfig.cmake)
  if(NOT EXISTS "${TALLOWEN_WINDOWS_DEPS}/lib/cmake/${_config}")
    message(FATAL_ERROR
      "The Windows build's libraries are missing from ${TALLOWEN_WINDOWS_DEPS} "
      "(no lib/cmake/${_config}). Build them with tools/build-windows-deps.sh.")
  endif()
endforeach()

function(_tallowen_find_windows_deps)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TALLOWEN_WINDOWS_DEPS}")
  set(_where PATHS "${TALLOWEN_WINDOWS_DEPS}" NO_DEFAULT_PATH)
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
      message(FATAL_ERROR "${TALLOWEN_WINDOWS_DEPS} has no ${_target}; rebuild it with tools/build-windows-deps.sh")
    endif()
  endforeach()
  message(STATUS "Windows libraries: SDL2 ${SDL2_VERSION}, SDL2_ttf ${SDL2_ttf_VERSION}, "
                 "SDL2_image ${SDL2_image_VERSION} from ${TALLOWEN_WINDOWS_DEPS}")
endfunction()
_tallowen_find_windows_deps()

target_link_libraries(tallowen_sdl INTERFACE
  SDL2_image::SDL2_image-static
  SDL2_ttf::SDL2_ttf-static
  Freetype::Freetype
  SDL2::SDL2-static)
# SDL2main is linked into the program only (cmake/Windows.cmake): tests and
# benchmarks keep their own main().
foreach(_target SDL2::SDL2main)
  if(NOT TARGET ${_target})
    message(FATAL_ERROR "${TALLOWEN_WINDOWS_DEPS} has no ${_target}; rebuild it with tools/build-windows-deps.sh")
  endif()
endforeach()
