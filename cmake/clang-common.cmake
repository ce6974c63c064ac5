# What the clang toolchains share: LLVM (clang and lld) for Windows on the
# runtime of the mingw-w64 gcc (its headers and CRT, libstdc++, libgcc and
# winpthread), with CodeView debug information in one PDB beside every exe and
# dll, the only kind Windows' DbgHelp reads. Needs CBASE_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR, set by the toolchain file that includes it.
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)

# LLVM 19 (Debian bookworm's clang-19 and lld-19): clang 14 records every
# compile's command line, with the build's absolute folders, in the PDB.
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_C_COMPILER_TARGET ${CBASE_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${CBASE_MINGW_TRIPLE})

# The gcc's own folder holds libstdc++, libgcc and crtbegin.o; its C++ headers
# sit below it. Named here, so that clang takes this gcc's and no other's.
execute_process(COMMAND ${CBASE_MINGW_GXX} -print-libgcc-file-name
                OUTPUT_VARIABLE cbase_libgcc OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(CBASE_MINGW_GCC_DIR ${cbase_libgcc} DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/clang-libstdcxx.cmake)

# The mingw gcc predefines how type_info compares (out of line, by name);
# clang does not, and its unoptimised code then defines the comparison a second
# time beside the one in libstdc++.a, which lld refuses.
set(CMAKE_CXX_FLAGS_INIT
    "-isystem ${CBASE_MINGW_GCC_DIR}/include/c++ -isystem ${CBASE_MINGW_GCC_DIR}/include/c++/${CBASE_MINGW_TRIPLE} -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -D__GXX_MERGED_TYPEINFO_NAMES=0")

# -B: gcc's crtbegin.o registers the unwind tables; without it every throw
# ends in terminate. lld finds winpthread (the posix thread model of this
# libstdc++) wherever it stands on the line. An empty --pdb= writes
# <output>.pdb beside each program; the program's record names the PDB by file
# name alone (no folder of the build machine), and DbgHelp looks for it along
# its search path, which starts with the program's own folder. Relative source
# paths stay relative in the PDB (lld would complete them with its own folder).
set(cbase_link_flags
    "-fuse-ld=lld -B${CBASE_MINGW_GCC_DIR} -L${CBASE_MINGW_GCC_DIR} -lwinpthread -Wl,--pdb= -Wl,-Xlink=-pdbaltpath:%_PDB% -Wl,-Xlink=-pdbsourcepath:.")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${cbase_link_flags}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${cbase_link_flags}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${cbase_link_flags}")

# The flags that programs built with this toolchain cannot do without are in
# its compile and link rules (clang-rules.cmake), not in the cached flags,
# so that a build tree configured before takes them too: emulated thread-local
# variables, no build folder in the debug information, the copy of libstdc++.a.
# lld copies the DWARF that Debian's static mingw libraries carry into every
# program; the link rules strip it afterwards.
find_program(CBASE_LLVM_OBJCOPY NAMES llvm-objcopy-19 llvm-objcopy REQUIRED)
set(CMAKE_USER_MAKE_RULES_OVERRIDE ${CMAKE_CURRENT_LIST_DIR}/clang-rules.cmake)
