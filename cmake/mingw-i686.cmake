# Cross toolchain: 32-bit x86 Windows with the mingw-w64 gcc (posix threads).
# Debug information is DWARF, which Wine's DbgHelp reads and Windows' does not.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-i686-common.cmake)

set(CMAKE_C_COMPILER ${CBASE_MINGW_GCC})
set(CMAKE_CXX_COMPILER ${CBASE_MINGW_GXX})
