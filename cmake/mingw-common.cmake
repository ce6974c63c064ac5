# What every cross toolchain shares: the target, the resource compiler and
# where the mingw-w64 headers and libraries of the target live. Needs
# CBASE_MINGW_TRIPLE (i686-w64-mingw32 or x86_64-w64-mingw32) and
# CMAKE_SYSTEM_PROCESSOR, set by the toolchain file that includes it.
set(CMAKE_SYSTEM_NAME Windows)

# The mingw-w64 gcc of the posix thread model. The unsuffixed names are
# repointed when both thread variants are installed, so the -posix names are
# spelled out.
set(CBASE_MINGW_GCC ${CBASE_MINGW_TRIPLE}-gcc-posix)
set(CBASE_MINGW_GXX ${CBASE_MINGW_TRIPLE}-g++-posix)

set(CMAKE_RC_COMPILER ${CBASE_MINGW_TRIPLE}-windres)
# windres preprocesses with a gcc of its own choosing; give it the one we use.
set(CMAKE_RC_FLAGS "--preprocessor=${CBASE_MINGW_GCC} --preprocessor-arg=-E --preprocessor-arg=-xc-header --preprocessor-arg=-DRC_INVOKED")

# Libraries, headers and packages of the target come from the mingw-w64 root,
# never from the host. A folder named in CMAKE_PREFIX_PATH (an installed CBase)
# holds packages built for the target: it becomes a root as well, so
# find_package looks there, while the host's own packages stay out of reach.
set(CMAKE_FIND_ROOT_PATH /usr/${CBASE_MINGW_TRIPLE})
set(cbase_target_prefixes ${CMAKE_PREFIX_PATH})
if(DEFINED ENV{CMAKE_PREFIX_PATH})
  string(REPLACE ":" ";" cbase_environment_prefixes "$ENV{CMAKE_PREFIX_PATH}")
  list(APPEND cbase_target_prefixes ${cbase_environment_prefixes})
endif()
list(APPEND CMAKE_FIND_ROOT_PATH ${cbase_target_prefixes})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
