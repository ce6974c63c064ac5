# Rules of the clang toolchain, loaded after CMake's own.
#
# Flags for compiling only: CMake passes a language's flags to the link step
# too, where clang warns of those it has no use for.
foreach(lang C CXX)
  if(NOT DEFINED CMAKE_${lang}_COMPILE_OBJECT)
    set(CMAKE_${lang}_COMPILE_OBJECT "<CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -o <OBJECT> -c <SOURCE>")
  endif()
  string(REPLACE "<FLAGS>" "-gno-codeview-command-line <FLAGS>" CMAKE_${lang}_COMPILE_OBJECT "${CMAKE_${lang}_COMPILE_OBJECT}")
endforeach()

# Every exe and dll loses the DWARF of the static libraries right after its
# link. llvm-objcopy keeps the record that names the PDB; binutils' strip
# breaks it, and DbgHelp then finds no symbols at all.
foreach(lang C CXX)
  foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
    if(DEFINED CMAKE_${lang}_${rule})
      set(CMAKE_${lang}_${rule} "${CMAKE_${lang}_${rule}} && \"${CBASE_LLVM_OBJCOPY}\" --strip-debug <TARGET>")
    endif()
  endforeach()
endforeach()
