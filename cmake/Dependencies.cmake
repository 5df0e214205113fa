# SDL2, SDL2_ttf, SDL2_image and fontconfig, gathered on one interface target.
add_library(tallowen_sdl INTERFACE)
if(EMSCRIPTEN)
  # The browser libraries come from the prefix that tools/build-web-deps.sh fills.
  include(cmake/WebDeps.cmake)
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
