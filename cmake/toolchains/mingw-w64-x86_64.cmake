# 64-bit Windows with Debian's MinGW-w64 cross compilers (the posix thread
# model, which std::thread needs). Used by the `windows` preset and by
# tools/build-windows-deps.sh for the libraries.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_tallowen_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_tallowen_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_tallowen_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_tallowen_mingw}-windres)

# Headers and libraries come from the MinGW sysroot and the prefixes named in
# CMAKE_FIND_ROOT_PATH; programs (rsvg-convert, python3, wine) from the host.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${_tallowen_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
