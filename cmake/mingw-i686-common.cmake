# What both cross toolchains share: the target, the resource compiler and where
# the mingw-w64 headers and libraries of the target live.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The mingw-w64 gcc of the posix thread model. The unsuffixed names are
# repointed when both thread variants are installed, so the -posix names are
# spelled out.
set(CBASE_MINGW_GCC i686-w64-mingw32-gcc-posix)
set(CBASE_MINGW_GXX i686-w64-mingw32-g++-posix)

set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
# windres preprocesses with a gcc of its own choosing; give it the one we use.
set(CMAKE_RC_FLAGS "--preprocessor=${CBASE_MINGW_GCC} --preprocessor-arg=-E --preprocessor-arg=-xc-header --preprocessor-arg=-DRC_INVOKED")

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
