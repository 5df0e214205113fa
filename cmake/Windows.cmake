# The Windows build: tallowen.exe with its icon, version and manifest as
# resources, the resource directory beside it, and two packages made by
# `cpack` in the build tree: an NSIS installer and a portable zip.
#
# Layout, in the build tree, the zip and the installed folder alike:
#   tallowen.exe
#   assets/{fonts,icons}          the resource directory
#   RESEARCH_BASIS.md             the research the guide names (packages only)
#   installed-by-setup.txt        only in a folder the installer made: the
#                                 program then keeps its records in the
#                                 user's application-data folder

# One program without DLLs: MinGW's C and C++ runtimes and its thread library
# are linked in, like the static SDL libraries.
if(MINGW)
  target_link_options(tallowen_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

set(_win ${CMAKE_SOURCE_DIR}/packaging/windows)
set(_gen ${CMAKE_BINARY_DIR}/generated/windows)
file(MAKE_DIRECTORY ${_gen})

# The icon is rendered from the drawing at build time, so the two never drift apart.
find_program(TALLOWEN_RSVG_CONVERT rsvg-convert REQUIRED)
set(_icon_svg ${CMAKE_SOURCE_DIR}/packaging/io.github.tallowen.Tallowen.svg)
set(TALLOWEN_ICO ${_gen}/tallowen.ico)
set(_icon_pngs "")
set(_render_commands "")
foreach(_size 16 20 24 32 40 48 64 128 256)
  set(_png ${_gen}/icon-${_size}.png)
  list(APPEND _icon_pngs ${_png})
  list(APPEND _render_commands
    COMMAND ${TALLOWEN_RSVG_CONVERT} --width ${_size} --height ${_size} --format png --output ${_png} ${_icon_svg})
endforeach()
add_custom_command(
  OUTPUT ${TALLOWEN_ICO}
  ${_render_commands}
  COMMAND ${TALLOWEN_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_ico.py --out ${TALLOWEN_ICO} ${_icon_pngs}
  DEPENDS ${_icon_svg} ${CMAKE_SOURCE_DIR}/tools/make_ico.py
  COMMENT "Rendering the Windows icon"
  VERBATIM)

set(TALLOWEN_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")
set(TALLOWEN_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(TALLOWEN_MANIFEST ${_gen}/tallowen.manifest)
configure_file(${_win}/tallowen.manifest ${TALLOWEN_MANIFEST} @ONLY)
configure_file(${_win}/tallowen.rc.in ${_gen}/tallowen.rc @ONLY)
set_source_files_properties(${_gen}/tallowen.rc PROPERTIES
  OBJECT_DEPENDS "${TALLOWEN_ICO};${TALLOWEN_MANIFEST}")

# WIN32: a windowed program, which opens no console window of its own. The
# banner still reaches standard output when it is redirected.
add_executable(tallowen WIN32 ${TALLOWEN_PROGRAM_SOURCES} ${_gen}/tallowen.rc)
# SDL2main's WinMain hands main() the command line as UTF-8, as on Linux (a
# MinGW main() gets it in the ANSI code page, which cannot hold every path).
# MinGW's own start-up library, which calls WinMain, comes first.
target_link_libraries(tallowen PRIVATE mingw32 SDL2::SDL2main tallowen_game)

# The build tree's program finds its resources beside it, as in the packages.
add_custom_command(TARGET tallowen POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/game/assets $<TARGET_FILE_DIR:tallowen>/assets
  VERBATIM)

install(TARGETS tallowen RUNTIME DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/game/assets DESTINATION .)
# The example question pack, drawn at build time into the build tree's assets,
# which is where the build tree's program finds its resources too.
if(TARGET tallowen_example_pack)
  install(DIRECTORY ${TALLOWEN_BUILD_PACKS_DIR} DESTINATION assets)
endif()
# The research the guide names, beside the program.
install(FILES ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md DESTINATION .)

# --- Packages ----------------------------------------------------------------
set(CPACK_GENERATOR NSIS ZIP)
set(CPACK_PACKAGE_NAME Tallowen)
set(CPACK_PACKAGE_VENDOR Tallowen)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Korean reminiscence quiz for older adults")
set(CPACK_PACKAGE_FILE_NAME Tallowen-${PROJECT_VERSION}-windows-x64)
set(CPACK_PACKAGE_INSTALL_DIRECTORY Tallowen)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY Tallowen)
set(CPACK_STRIP_FILES ON)
# The portable zip unpacks into one folder of its own.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

# The Start-menu entries: the program under its two names, with its own icon, in
# a folder of the same name (beside the uninstaller's entry), and the carer's
# two, as the Linux desktop file's actions: the settings screen and the records
# report. Each carer's entry names the game, so that a search for 설정 tells it
# from the system's own settings.
set(TALLOWEN_MENU_NAME "탈로웬 Tallowen")
set(TALLOWEN_MENU_SETTINGS_NAME "탈로웬 설정")
set(TALLOWEN_MENU_RECORDS_NAME "탈로웬 기록 보기")
set(CPACK_NSIS_PACKAGE_NAME "${TALLOWEN_MENU_NAME}")
set(CPACK_NSIS_DISPLAY_NAME "${TALLOWEN_MENU_NAME}")
set(CPACK_NSIS_CREATE_ICONS_EXTRA [=[
  CreateShortCut '$SMPROGRAMS\$STARTMENU_FOLDER\@TALLOWEN_MENU_NAME@.lnk' '$INSTDIR\tallowen.exe' '' '$INSTDIR\tallowen.exe' 0
  CreateShortCut '$SMPROGRAMS\$STARTMENU_FOLDER\@TALLOWEN_MENU_SETTINGS_NAME@.lnk' '$INSTDIR\tallowen.exe' '--settings' '$INSTDIR\tallowen.exe' 0
  CreateShortCut '$SMPROGRAMS\$STARTMENU_FOLDER\@TALLOWEN_MENU_RECORDS_NAME@.lnk' '$INSTDIR\tallowen.exe' '--report' '$INSTDIR\tallowen.exe' 0
]=])
set(CPACK_NSIS_DELETE_ICONS_EXTRA [=[
  Delete '$SMPROGRAMS\$MUI_TEMP\@TALLOWEN_MENU_NAME@.lnk'
  Delete '$SMPROGRAMS\$MUI_TEMP\@TALLOWEN_MENU_SETTINGS_NAME@.lnk'
  Delete '$SMPROGRAMS\$MUI_TEMP\@TALLOWEN_MENU_RECORDS_NAME@.lnk'
]=])
set(CPACK_NSIS_INSTALLED_ICON_NAME tallowen.exe)
set(CPACK_NSIS_MUI_ICON ${TALLOWEN_ICO})
set(CPACK_NSIS_MUI_UNIICON ${TALLOWEN_ICO})
# A 64-bit installer for a 64-bit program, into the 64-bit Program Files; it
# is a Unicode one, which the Korean names need. There is no licence to accept.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
set(CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
set(CPACK_NSIS_IGNORE_LICENSE_PAGE ON)
set(CPACK_NSIS_MODIFY_PATH OFF)
set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
# The marker tells the program it was installed. The uninstaller removes the
# installed files only: the players' records in %APPDATA%\Tallowen stay.
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS [=[
  FileOpen $0 '$INSTDIR\@TALLOWEN_INSTALLED_MARKER@' w
  FileWrite $0 'Installed by the Tallowen installer. Records: %APPDATA%\Tallowen\session_logs$\r$\n'
  FileClose $0
]=])
set(CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS [=[
  Delete '$INSTDIR\@TALLOWEN_INSTALLED_MARKER@'
]=])
foreach(_var CPACK_NSIS_EXTRA_INSTALL_COMMANDS CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS CPACK_NSIS_CREATE_ICONS_EXTRA
             CPACK_NSIS_DELETE_ICONS_EXTRA)
  string(CONFIGURE "${${_var}}" _value @ONLY)
  # CPack reads these values back through one more level of CMake quoting,
  # which keeps double quotes as they are: the NSIS strings use single ones.
  string(REPLACE "\\" "\\\\" _value "${_value}")
  set(${_var} "${_value}")
endforeach()

include(CPack)
