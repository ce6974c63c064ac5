# The release as a studio gets it, run by ctest as `cmake -P`:
#   1. `cmake --install` of the build tree: the launcher in bin/, the PDB files
#      apart in _dbg/symbols/ (clang build), the CBase package;
#   2. CPack's two archives: the player's without any PDB, the symbols with them;
#   3. a tiny project configured against the installed package, built with the
#      same toolchain and run under Wine.
# Variables: BUILD_DIR, WORK_DIR, CONSUMER_DIR, TOOLCHAIN_FILE, BUILD_TYPE,
# VERSION, EXPECT_PDB, WINE_EXEC, WINE_TREE.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${output}")
  endif()
endfunction()

function(expect_files)
  foreach(file IN LISTS ARGN)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "missing: ${file}")
    endif()
  endforeach()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/install)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
expect_files(${prefix}/bin/Vandrel.exe ${prefix}/bin/Vandrel-ReadMe.txt ${prefix}/lib/libCBase.a
             ${prefix}/lib/libCBaseMemory.a ${prefix}/include/base/text/Utf8String.h
             ${prefix}/include/base/memory/Memory.h ${prefix}/lib/cmake/CBase/CBaseConfig.cmake)
file(GLOB_RECURSE test_headers ${prefix}/include/*/tests/*)
file(GLOB pdbs_in_bin ${prefix}/bin/*.pdb)
if(test_headers OR pdbs_in_bin)
  message(FATAL_ERROR "installed what is not shipped: ${test_headers} ${pdbs_in_bin}")
endif()
if(EXPECT_PDB)
  expect_files(${prefix}/_dbg/symbols/Vandrel.pdb)
endif()

if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
  message(FATAL_ERROR "no version from the version resource: '${VERSION}'")
endif()
run(${CMAKE_COMMAND} -E chdir ${BUILD_DIR} cpack -B ${WORK_DIR}/packages)
set(player ${WORK_DIR}/packages/Vandrel-${VERSION}.zip)
set(symbols ${WORK_DIR}/packages/Vandrel-${VERSION}-symbols.zip)
expect_files(${player})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${player} OUTPUT_VARIABLE player_files COMMAND_ERROR_IS_FATAL ANY)
if(NOT player_files MATCHES "bin/Vandrel\\.exe" OR NOT player_files MATCHES "bin/Vandrel-ReadMe\\.txt"
   OR player_files MATCHES "\\.pdb|\\.a\n|\\.h\n")
  message(FATAL_ERROR "the player's archive holds:\n${player_files}")
endif()
if(EXPECT_PDB)
  expect_files(${symbols})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${symbols} OUTPUT_VARIABLE symbol_files COMMAND_ERROR_IS_FATAL ANY)
  if(NOT symbol_files MATCHES "_dbg/symbols/Vandrel\\.pdb" OR symbol_files MATCHES "\\.exe")
    message(FATAL_ERROR "the symbols archive holds:\n${symbol_files}")
  endif()
endif()

set(consumer ${WORK_DIR}/consumer)
run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=${BUILD_TYPE} -DCBase_DIR=${prefix}/lib/cmake/CBase)
run(${CMAKE_COMMAND} --build ${consumer})
# A relative log path: the Wine process starts in this folder.
execute_process(COMMAND ${WINE_EXEC} ${WINE_TREE} ${consumer}/CBaseConsumer.exe consumer.log
                WORKING_DIRECTORY ${consumer} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "log open; Vandrel for 4 players")
  message(FATAL_ERROR "the consumer ended with ${status}:\n${output}\n${errors}")
endif()
file(READ ${consumer}/consumer.log log)
if(NOT log MATCHES "consumer traced")
  message(FATAL_ERROR "the consumer's log lacks its trace:\n${log}")
endif()
message(STATUS "installed, packed, and a consumer of CBase ran: ${output}")
