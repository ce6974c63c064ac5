# Cross toolchain for 64-bit x86 Windows programs on CBase: clang and lld on
# the mingw-w64 gcc's runtime, with a PDB beside every exe and dll.
#
# Needs beside it: clang-common.cmake, mingw-common.cmake, clang-rules.cmake,
# clang-libstdcxx.cmake and clang-libstdcxx.py.
set(CBASE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-common.cmake)
