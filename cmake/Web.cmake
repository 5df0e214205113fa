# The browser build: every browser-only compile and link flag lives on one target.
# C++ exceptions: "wasm" uses WebAssembly's own exception handling (a smaller wasm and
# script, and no JavaScript trampoline around each call that may throw, which made the
# records dialog about twice as slow); "js" the older emulation through JavaScript, for a
# browser without it (every browser the README names has it).
set(TALLOWEN_WEB_EXCEPTIONS "wasm" CACHE STRING "How the browser build handles C++ exceptions: wasm or js")
set_property(CACHE TALLOWEN_WEB_EXCEPTIONS PROPERTY STRINGS wasm js)
if(TALLOWEN_WEB_EXCEPTIONS STREQUAL "wasm")
  set(_exceptions -fwasm-exceptions)
elseif(TALLOWEN_WEB_EXCEPTIONS STREQUAL "js")
  set(_exceptions -fexceptions)
else()
  message(FATAL_ERROR "TALLOWEN_WEB_EXCEPTIONS must be wasm or js (got '${TALLOWEN_WEB_EXCEPTIONS}')")
endif()
# The game's own code is optimised as one program at the link (the libraries of
# build/web-deps stay as they were built).
set(_code_flags ${_exceptions} -flto)
add_library(tallowen_web_flags INTERFACE)
target_compile_options(tallowen_web_flags INTERFACE ${_code_flags})
set(_exported_runtime "['FS','UTF8ToString','stringToUTF8','lengthBytesUTF8','addRunDependency','removeRunDependency']")
target_link_options(tallowen_web_flags INTERFACE
  ${_code_flags}
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  # No eval or new Function in the generated script: the page's policy allows neither.
  -sDYNAMIC_EXECUTION=0
  # The theme packs, read by the same loader as a carer's packs.
  "--embed-file=${CMAKE_SOURCE_DIR}/game/assets/packs@/theme-packs"
  # Their review notes are for the people who check them, not for the game.
  "--exclude-file=*.md"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_tallowen_focused_option','_tallowen_records_json','_tallowen_question_json','_tallowen_packs_json','_tallowen_pack_forget']"
  "-sEXPORTED_RUNTIME_METHODS=${_exported_runtime}"
)
target_compile_options(tallowen_game PRIVATE ${_code_flags})
target_compile_options(tallowen_shared PRIVATE ${_code_flags})

file(GLOB _theme_pack_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/assets/packs/*/*)
add_executable(tallowen ${TALLOWEN_PROGRAM_SOURCES})
target_link_libraries(tallowen PRIVATE tallowen_game tallowen_web_flags)
set_property(TARGET tallowen PROPERTY LINK_DEPENDS ${_theme_pack_files})
set_target_properties(tallowen PROPERTIES SUFFIX ".js"
  # Debian's emcc finds its JavaScript tools only through Debian's node module directory.
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")

# The same game with a fault hook for the browser tests, in a folder of its own: never part
# of the site. The tests serve its tallowen.js and tallowen.wasm in place of the site's.
add_executable(tallowen_test_hooks ${TALLOWEN_PROGRAM_SOURCES})
target_compile_definitions(tallowen_test_hooks PRIVATE TALLOWEN_FAULT_HOOKS=1)
target_link_libraries(tallowen_test_hooks PRIVATE tallowen_game tallowen_web_flags)
set_property(TARGET tallowen_test_hooks PROPERTY LINK_DEPENDS ${_theme_pack_files})
set_target_properties(tallowen_test_hooks PROPERTIES OUTPUT_NAME tallowen SUFFIX ".js"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test-hooks
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")

# The static site: the page (every file of web/, in its folders) beside the game's script and
# wasm, the research document the guide names, the icons drawn from web/icon.svg, and the service
# worker filled in with every file's hash (cmake/WebSite.cmake), then a gzip and a Brotli copy
# beside each file that compresses (cmake/WebCompress.cmake). Assembled in a fresh folder that
# then takes the place of the old one, whenever the game or a file of web/ changes, so the site
# never holds a stale file.
set(TALLOWEN_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
file(GLOB_RECURSE _web_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
find_program(TALLOWEN_GZIP gzip)
find_program(TALLOWEN_BROTLI brotli)
if(NOT TALLOWEN_GZIP OR NOT TALLOWEN_BROTLI)
  message(FATAL_ERROR "gzip or brotli is missing; they write the web site's compressed copies "
                      "(Debian packages gzip and brotli, installed by tools/install-deps.sh)")
endif()
find_program(TALLOWEN_RSVG_CONVERT rsvg-convert)
if(NOT TALLOWEN_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert is missing; it draws the web site's icons "
                      "(Debian package librsvg2-bin, installed by tools/install-deps.sh)")
endif()
set(_site_next ${CMAKE_BINARY_DIR}/dist.next)
set(_site_stamp ${CMAKE_BINARY_DIR}/dist.stamp)
add_custom_command(OUTPUT ${_site_stamp}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${_site_next}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_site_next}
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/web ${_site_next}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md ${_site_next}
  COMMAND ${CMAKE_COMMAND} -E copy
          $<TARGET_FILE_DIR:tallowen>/tallowen.js $<TARGET_FILE_DIR:tallowen>/tallowen.wasm ${_site_next}
  COMMAND ${TALLOWEN_RSVG_CONVERT} -w 192 -h 192 -o ${_site_next}/icon-192.png ${CMAKE_SOURCE_DIR}/web/icon.svg
  COMMAND ${TALLOWEN_RSVG_CONVERT} -w 512 -h 512 -o ${_site_next}/icon-512.png ${CMAKE_SOURCE_DIR}/web/icon.svg
  COMMAND ${CMAKE_COMMAND} -DDIST=${_site_next} -P ${CMAKE_SOURCE_DIR}/cmake/WebSite.cmake
  COMMAND ${CMAKE_COMMAND} -DDIST=${_site_next} -DGZIP=${TALLOWEN_GZIP} -DBROTLI=${TALLOWEN_BROTLI}
          -P ${CMAKE_SOURCE_DIR}/cmake/WebCompress.cmake
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${TALLOWEN_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E rename ${_site_next} ${TALLOWEN_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E touch ${_site_stamp}
  DEPENDS tallowen ${_web_files} ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md ${CMAKE_SOURCE_DIR}/cmake/WebSite.cmake
          ${CMAKE_SOURCE_DIR}/cmake/WebCompress.cmake
  COMMENT "Assembling the web site in ${TALLOWEN_WEB_DIST}"
  VERBATIM)
add_custom_target(tallowen_site ALL DEPENDS ${_site_stamp})
