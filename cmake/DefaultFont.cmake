# The default font is compiled into the program, so some font always opens.
# It is a subset of a Debian font package's Hangul TrueType font, holding the
# glyphs of every text the game shows (and, on the desktop, of every KS X 1001
# syllable); nothing of it is committed.
# Debian's python3 is the one python3-fonttools installs into; a python3 earlier
# on PATH (pyenv and the like) usually lacks it.
find_program(TALLOWEN_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT TALLOWEN_PYTHON)
  find_program(TALLOWEN_PYTHON NAMES python3 REQUIRED)
endif()
set(TALLOWEN_FONT_SOURCE_TTF "/usr/share/fonts/truetype/nanum/NanumGothic.ttf"
    CACHE FILEPATH "TrueType font with Hangul that the default font is cut from")
set(_gen ${CMAKE_BINARY_DIR}/generated)
set(TALLOWEN_DEFAULT_FONT_TTF ${_gen}/tallowen-default.ttf)
set(TALLOWEN_DEFAULT_FONT_SOURCE ${_gen}/default_font_data.cpp)
# Every source file that may hold a text the game draws: all of game/ but the
# records report and the browser boundary, whose texts a browser draws.
file(GLOB_RECURSE _texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/*.cpp ${CMAKE_SOURCE_DIR}/game/*.h)
list(FILTER _texts EXCLUDE REGEX "/game/(records|web)/")
# Where the program draws its texts itself, the font also holds every syllable
# of KS X 1001, so a carer's question pack draws in it; the browser's page
# draws the texts of its build.
if(TALLOWEN_WEB)
  set(_syllables "")
else()
  set(_syllables --ks-x-1001)
  # The question packs shipped with the game.
  file(GLOB _pack_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/game/assets/packs/*/pack.toml)
  list(APPEND _texts ${_pack_texts})
endif()
add_custom_command(
  OUTPUT ${TALLOWEN_DEFAULT_FONT_TTF} ${TALLOWEN_DEFAULT_FONT_SOURCE}
  COMMAND ${TALLOWEN_PYTHON} ${CMAKE_SOURCE_DIR}/tools/make_default_font.py
          --font ${TALLOWEN_FONT_SOURCE_TTF} --out-ttf ${TALLOWEN_DEFAULT_FONT_TTF}
          --out-cpp ${TALLOWEN_DEFAULT_FONT_SOURCE} ${_syllables} ${_texts}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_default_font.py ${_texts}
  COMMENT "Cutting the built-in default font"
  VERBATIM)
