# The SDL2, SDL2_ttf (with FreeType) and SDL2_image of a cross build, static
# libraries that one of the tools/build-*-deps.sh scripts installs into one
# prefix. tallowen_link_sdl_prefix(PREFIX WHAT SCRIPT) checks the prefix, finds
# the libraries in it alone and puts them, their headers and the link settings
# they need on tallowen_sdl. WHAT names the build in messages ("browser",
# "Windows"); SCRIPT is the script that builds the prefix.

# A function keeps the search settings to itself; the imported targets it
# makes still belong to the calling directory.
function(tallowen_link_sdl_prefix prefix what script)
  foreach(_config SDL2/SDL2Config.cmake SDL2_ttf/SDL2_ttfConfig.cmake SDL2_image/SDL2_imageConfig.cmake)
    if(NOT EXISTS "${prefix}/lib/cmake/${_config}")
      message(FATAL_ERROR
        "The ${what} build's libraries are missing from ${prefix} "
        "(no lib/cmake/${_config}). Build them with ${script}.")
    endif()
  endforeach()

  # A toolchain's sysroot may carry an SDL2 config of its own (emscripten's
  # stands for its SDL2 port, which Debian's emscripten cannot download): the
  # prefix is searched first, and the configs are taken from it alone.
  # FreeType is found by CMake's FindFreetype (from SDL2_ttf's config), which
  # looks below the root path, hence the prefix there too.
  list(PREPEND CMAKE_FIND_ROOT_PATH "${prefix}")
  set(_where PATHS "${prefix}" NO_DEFAULT_PATH)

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
      message(FATAL_ERROR "${prefix} has no ${_target}; rebuild it with ${script}")
    endif()
  endforeach()
  message(STATUS "${what} libraries: SDL2 ${SDL2_VERSION}, SDL2_ttf ${SDL2_ttf_VERSION}, "
                 "SDL2_image ${SDL2_image_VERSION} from ${prefix}")

  # SDL2_ttf's static target names FreeType but not SDL2, so SDL2 is linked
  # explicitly. The include directories come with the targets (include/SDL2
  # among them, so <SDL.h>, <SDL_ttf.h> and <SDL_image.h> resolve).
  target_link_libraries(tallowen_sdl INTERFACE
    SDL2_image::SDL2_image-static
    SDL2_ttf::SDL2_ttf-static
    Freetype::Freetype
    SDL2::SDL2-static)
endfunction()
