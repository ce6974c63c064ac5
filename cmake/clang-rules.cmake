# Rules of the clang toolchain, loaded after CMake's own, once for each
# language as it is enabled (C, CXX, RC); a language is changed once, in the
# load that brought its rules.
#
# Compiling: libstdc++ keeps its thread-local variables (those of
# std::call_once among them) in the emulated form, __emutls_v.<name>, and clang
# must use the same. Debug information, where -g asks for it, is CodeView, the
# kind lld writes into the PDB. No build-machine folder in it: the
# compile's folder is recorded as ".", source paths below the project's top
# folder relative to it, and no command line (which names every include
# folder). In the rule, not the language's flags: CMake passes those to the
# link step too, where clang warns of what it has no use for, and a build tree
# configured before keeps its cached flags.
#
# Linking C++: the copy of libstdc++.a (clang-libstdcxx.cmake) in place
# of the gcc's own.
#
# Every exe and dll loses the DWARF of the static libraries right after its
# link. llvm-objcopy keeps the record that names the PDB; binutils' strip
# breaks it, and DbgHelp then finds no symbols at all.
set(cbase_compile_flags
    "-femulated-tls -gcodeview -gno-codeview-command-line -fdebug-compilation-dir=. \"-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=\"")
foreach(lang C CXX)
  if(NOT DEFINED CMAKE_${lang}_LINK_EXECUTABLE OR cbase_rules_done_${lang})
    continue()
  endif()
  set(cbase_rules_done_${lang} TRUE)
  if(NOT DEFINED CMAKE_${lang}_COMPILE_OBJECT)
    set(CMAKE_${lang}_COMPILE_OBJECT "<CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
  endif()
  string(REPLACE "<FLAGS>" "${cbase_compile_flags} <FLAGS>" CMAKE_${lang}_COMPILE_OBJECT "${CMAKE_${lang}_COMPILE_OBJECT}")
  foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
    if(NOT DEFINED CMAKE_${lang}_${rule})
      continue()
    endif()
    if(lang STREQUAL "CXX" AND CBASE_LIBSTDCXX)
      string(REPLACE "<LINK_LIBRARIES>" "<LINK_LIBRARIES> -nostdlib++ \"${CBASE_LIBSTDCXX}\""
             CMAKE_CXX_${rule} "${CMAKE_CXX_${rule}}")
    endif()
    # A second command of the rule (Makefiles run each on its own, Ninja joins them).
    list(APPEND CMAKE_${lang}_${rule} "\"${CBASE_LLVM_OBJCOPY}\" --strip-debug <TARGET>")
  endforeach()
endforeach()
