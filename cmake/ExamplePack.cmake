# The example question pack shipped with the game, made at build time: its
# pack.toml copied and its pictures rendered from the SVG drawings beside it
# in packaging/example-pack, into <build>/assets/packs/example-pack. Nothing
# of it but the sources is committed.
set(_src ${CMAKE_SOURCE_DIR}/packaging/example-pack)
set(TALLOWEN_BUILD_PACKS_DIR ${CMAKE_BINARY_DIR}/assets/packs)
set(_out ${TALLOWEN_BUILD_PACKS_DIR}/example-pack)
find_program(TALLOWEN_RSVG_CONVERT rsvg-convert)
file(GLOB _drawings CONFIGURE_DEPENDS ${_src}/*.svg)
if(TALLOWEN_RSVG_CONVERT)
  set(_made ${_out}/pack.toml)
  add_custom_command(
    OUTPUT ${_out}/pack.toml
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
    COMMAND ${CMAKE_COMMAND} -E copy ${_src}/pack.toml ${_out}/pack.toml
    DEPENDS ${_src}/pack.toml
    VERBATIM)
  foreach(_svg IN LISTS _drawings)
    get_filename_component(_name ${_svg} NAME_WE)
    add_custom_command(
      OUTPUT ${_out}/${_name}.png
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_out}
      COMMAND ${TALLOWEN_RSVG_CONVERT} --format png --output ${_out}/${_name}.png ${_svg}
      DEPENDS ${_svg}
      COMMENT "Drawing the example pack's ${_name}.png"
      VERBATIM)
    list(APPEND _made ${_out}/${_name}.png)
  endforeach()
  add_custom_target(tallowen_example_pack ALL DEPENDS ${_made})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) was not found: the example question pack is left out of this build.")
endif()
