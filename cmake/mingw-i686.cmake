# Cross toolchain: 32-bit x86 Windows with the mingw-w64 gcc (posix threads).
# Debug information is DWARF, which Wine's DbgHelp reads and Windows' does not.
set(CBASE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

set(CMAKE_C_COMPILER ${CBASE_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${CBASE_MINGW_GXX})
