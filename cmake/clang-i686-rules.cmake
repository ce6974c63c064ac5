# Link rules of the clang toolchain, loaded after CMake's own: every exe and dll
# loses the DWARF of the static libraries right after its link. llvm-objcopy
# keeps the record that names the PDB; binutils' strip breaks it, and DbgHelp
# then finds no symbols at all.
foreach(lang C CXX)
  foreach(rule LINK_EXECUTABLE CREATE_SHARED_LIBRARY CREATE_SHARED_MODULE)
    if(DEFINED CMAKE_${lang}_${rule})
      set(CMAKE_${lang}_${rule} "${CMAKE_${lang}_${rule}} && \"${CBASE_LLVM_OBJCOPY}\" --strip-debug <TARGET>")
    endif()
  endforeach()
endforeach()
