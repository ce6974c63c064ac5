# Cross toolchain for the shipped build: clang and lld for 32-bit x86 Windows
# on the mingw-w64 gcc's runtime, with a PDB beside every exe and dll.
#
# Needs beside it: clang-common.cmake, mingw-common.cmake, clang-rules.cmake,
# clang-libstdcxx.cmake and clang-libstdcxx.py.
set(CBASE_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/clang-common.cmake)
