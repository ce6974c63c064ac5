# The C++ library that clang programs link: a copy of the mingw gcc's
# libstdc++.a, made once per build tree (in <build>/cbase-libstdc++) by
# clang-libstdcxx.py, which says what it changes and why. Without it, lld
# drops the unwind records of the library's template instantiations (an
# exception through string growth, a stream or a locale ends in terminate) and
# unoptimised clang code and the library disagree on how an empty class is
# passed.
#
# Toolchain files are read again for every try_compile; there the copy of the
# outer build tree is reused (CMAKE_TRY_COMPILE_PLATFORM_VARIABLES hands its
# folder down) and nothing is made. Sets CBASE_LIBSTDCXX, the copy as the link
# rules name it (clang-rules.cmake): relative to the build tree where
# Ninja runs every link there, so that lld records no build folder in the PDB
# (it writes its command line and each archive's path); absolute elsewhere.
# Needs CBASE_MINGW_GCC_DIR (the gcc's library folder), CBASE_MINGW_TRIPLE and
# CMAKE_SYSTEM_PROCESSOR: only on x86 do the two compilers pass an empty class
# differently.

get_property(cbase_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT cbase_in_try_compile)
  find_program(CBASE_MINGW_OBJCOPY ${CBASE_MINGW_TRIPLE}-objcopy REQUIRED)
  find_program(CBASE_PYTHON NAMES python3 python REQUIRED)
  string(REGEX REPLACE "objcopy$" "" cbase_binutils_prefix "${CBASE_MINGW_OBJCOPY}")

  set(cbase_libstdcxx_source ${CBASE_MINGW_GCC_DIR}/libstdc++.a)
  set(cbase_libstdcxx_script ${CMAKE_CURRENT_LIST_DIR}/clang-libstdcxx.py)
  set(CBASE_LIBSTDCXX_DIR ${CMAKE_BINARY_DIR}/cbase-libstdc++)
  # Made again when the installed library or the recipe changes.
  file(TIMESTAMP ${cbase_libstdcxx_source} cbase_source_time "%s" UTC)
  file(SIZE ${cbase_libstdcxx_source} cbase_source_size)
  file(SHA256 ${cbase_libstdcxx_script} cbase_script_hash)
  set(cbase_libstdcxx_options)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
    set(cbase_libstdcxx_options --localize-empty-class-functions)
  endif()
  set(cbase_stamp "${cbase_libstdcxx_source} ${cbase_source_time} ${cbase_source_size} ${cbase_script_hash} ${cbase_libstdcxx_options}")
  set(cbase_stamp_file ${CBASE_LIBSTDCXX_DIR}/stamp.txt)
  set(cbase_old_stamp "")
  if(EXISTS ${cbase_stamp_file} AND EXISTS ${CBASE_LIBSTDCXX_DIR}/libstdc++.a)
    file(READ ${cbase_stamp_file} cbase_old_stamp)
  endif()
  if(NOT cbase_old_stamp STREQUAL cbase_stamp)
    file(REMOVE ${cbase_stamp_file})
    file(MAKE_DIRECTORY ${CBASE_LIBSTDCXX_DIR})
    execute_process(COMMAND ${CBASE_PYTHON} ${cbase_libstdcxx_script} ${cbase_libstdcxx_options} ${cbase_binutils_prefix}
                            ${cbase_libstdcxx_source} ${CBASE_LIBSTDCXX_DIR}/libstdc++.a
                    RESULT_VARIABLE cbase_status OUTPUT_VARIABLE cbase_output ERROR_VARIABLE cbase_output
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_STRIP_TRAILING_WHITESPACE)
    if(NOT cbase_status EQUAL 0)
      message(FATAL_ERROR "Could not make the C++ library for clang from ${cbase_libstdcxx_source}:\n${cbase_output}")
    endif()
    message(STATUS "C++ library for clang: ${cbase_output}")
    file(WRITE ${cbase_stamp_file} "${cbase_stamp}")
  endif()
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CBASE_LIBSTDCXX_DIR)
list(REMOVE_DUPLICATES CMAKE_TRY_COMPILE_PLATFORM_VARIABLES)
if(CBASE_LIBSTDCXX_DIR)
  if(NOT cbase_in_try_compile AND CMAKE_GENERATOR MATCHES "^Ninja")
    file(RELATIVE_PATH CBASE_LIBSTDCXX ${CMAKE_BINARY_DIR} ${CBASE_LIBSTDCXX_DIR}/libstdc++.a)
  else()
    set(CBASE_LIBSTDCXX ${CBASE_LIBSTDCXX_DIR}/libstdc++.a)
  endif()
endif()
