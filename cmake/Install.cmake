# What `cmake --install` puts where, below CMAKE_INSTALL_PREFIX:
#   bin/tallowen                                     the program (installed beside its add_executable)
#   share/tallowen/assets/{fonts,icons,packs}        the resource directory; the program treats itself
#                                                    as installed when it finds it next to bin/
#   share/applications/<id>.desktop                  the menu entry
#   share/icons/hicolor/{48x48,scalable}/apps/<id>.* the menu icon
#   share/metainfo/<id>.metainfo.xml                 the software-centre description
#   share/doc/tallowen/RESEARCH_BASIS.md             the research the guide names, in Korean

set(TALLOWEN_APP_ID "io.github.tallowen.Tallowen")
# Must match TALLOWEN_DATA_SUBDIR, which the program uses to find this directory.
set(TALLOWEN_INSTALL_DATADIR "${CMAKE_INSTALL_DATADIR}/tallowen")

# Directories made along the way are world-readable whatever the umask of the one who installs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(DIRECTORY ${CMAKE_SOURCE_DIR}/game/assets
        DESTINATION ${TALLOWEN_INSTALL_DATADIR}
        FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The example question pack, drawn at build time.
if(TARGET tallowen_example_pack)
  install(DIRECTORY ${TALLOWEN_BUILD_PACKS_DIR}
          DESTINATION ${TALLOWEN_INSTALL_DATADIR}/assets
          FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

set(_pkg ${CMAKE_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/${TALLOWEN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/${TALLOWEN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg}/${TALLOWEN_APP_ID}.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The guide's last line points players to this document; it goes where a package's documents go.
install(FILES ${CMAKE_SOURCE_DIR}/RESEARCH_BASIS.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# The 48 px icon is rendered from the drawing at build time, so the two never drift apart.
option(TALLOWEN_REQUIRE_ICON_PNG "Fail the configuration when no SVG renderer is found for the 48 px icon" OFF)
find_program(TALLOWEN_RSVG_CONVERT rsvg-convert)
find_program(TALLOWEN_IMAGEMAGICK_CONVERT convert)
set(_icon_svg ${_pkg}/${TALLOWEN_APP_ID}.svg)
set(_icon_png ${CMAKE_BINARY_DIR}/packaging/48x48/${TALLOWEN_APP_ID}.png)
if(TALLOWEN_RSVG_CONVERT)
  set(_render ${TALLOWEN_RSVG_CONVERT} --width 48 --height 48 --format png --output ${_icon_png} ${_icon_svg})
elseif(TALLOWEN_IMAGEMAGICK_CONVERT)
  set(_render ${TALLOWEN_IMAGEMAGICK_CONVERT} -background none -density 96 ${_icon_svg}
              -resize 48x48 PNG32:${_icon_png})
else()
  set(_render "")
endif()
if(_render)
  add_custom_command(
    OUTPUT ${_icon_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging/48x48
    COMMAND ${_render}
    DEPENDS ${_icon_svg}
    COMMENT "Rendering the 48 px menu icon"
    VERBATIM)
  add_custom_target(tallowen_icon_png ALL DEPENDS ${_icon_png})
  install(FILES ${_icon_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps)
elseif(TALLOWEN_REQUIRE_ICON_PNG)
  message(FATAL_ERROR "Neither rsvg-convert (librsvg2-bin) nor ImageMagick's convert was found; "
                      "the 48 px icon cannot be rendered. tools/install-deps.sh installs librsvg2-bin.")
else()
  message(WARNING "No SVG renderer found (rsvg-convert or convert): only the scalable icon is installed.")
endif()
