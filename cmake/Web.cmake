# The browser build: every browser-only compile and link flag lives on one target.
add_library(tallowen_web_flags INTERFACE)
target_compile_options(tallowen_web_flags INTERFACE -fexceptions)
set(_exported_runtime "['FS','UTF8ToString','stringToUTF8','lengthBytesUTF8','addRunDependency','removeRunDependency']")
target_link_options(tallowen_web_flags INTERFACE
  -fexceptions
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  -lidbfs.js
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "-sEXPORTED_RUNTIME_METHODS=${_exported_runtime}"
)
target_compile_options(tallowen_game PRIVATE -fexceptions)
target_compile_options(tallowen_shared PRIVATE -fexceptions)

add_executable(tallowen game/main.cpp)
target_link_libraries(tallowen PRIVATE tallowen_game tallowen_web_flags)
set_target_properties(tallowen PROPERTIES SUFFIX ".js"
  # Debian's emcc finds its JavaScript tools only through Debian's node module directory.
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=/usr/share/nodejs")

# The static site: the page beside the game's script and wasm.
set(TALLOWEN_WEB_DIST ${CMAKE_BINARY_DIR}/dist)
file(GLOB _web_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*)
add_custom_command(TARGET tallowen POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TALLOWEN_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_web_files} ${TALLOWEN_WEB_DIST}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different
          $<TARGET_FILE_DIR:tallowen>/tallowen.js $<TARGET_FILE_DIR:tallowen>/tallowen.wasm ${TALLOWEN_WEB_DIST}
  COMMENT "Assembling the web site in ${TALLOWEN_WEB_DIST}")
