# The release as a studio and a player get it, run by ctest as `cmake -P`:
#   1. `cmake --install` of the build tree: the player's files at the top, a
#      symbol store in symbols/, the CBase package with its Debug and release
#      libraries and the toolchain files;
#   2. CPack's two archives: the player's, unpacked into a game installation
#      and started there; the symbols, a symbol store whose keys
#      SymbolStoreCheck reads from the program's own headers;
#   3. a tiny project built against the installed package the way a studio
#      would (the installed toolchain file, CMAKE_PREFIX_PATH), in release and
#      Debug, run under Wine, crashed in a function of its own; configured
#      with the other compiler's toolchain, or the other architecture's, it
#      is refused.
# A 64-bit tree has no launcher (LAUNCHER is empty there): its install is the
# CBase package alone, and steps 1 and 3 are what it shows.
# Variables: BUILD_DIR, WORK_DIR, CONSUMER_DIR, TOOLCHAIN_NAME, BUILD_TYPE,
# VERSION, EXPECT_PDB, LAUNCHER, START_PROBE, STORE_CHECK, WINE_EXEC, WINE_TREE.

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

# The archive's entries, one a list element, folders left out.
function(archive_entries archive out)
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${archive} OUTPUT_VARIABLE entries COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  string(REPLACE "\n" ";" entries "${entries}")
  list(FILTER entries EXCLUDE REGEX "/$")
  list(SORT entries)
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

function(unpack archive folder)
  file(MAKE_DIRECTORY ${folder})
  run(${CMAKE_COMMAND} -E chdir ${folder} ${CMAKE_COMMAND} -E tar xf ${archive})
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/install)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
string(TOLOWER "${BUILD_TYPE}" config)
# A Debug build tree holds the Debug configuration alone; every other one
# brings the Debug libraries beside its own.
set(libraries ${prefix}/lib/libCBased.a ${prefix}/lib/libCBaseMemoryd.a)
set(consumer_types Debug)
if(NOT BUILD_TYPE STREQUAL "Debug")
  list(APPEND libraries ${prefix}/lib/libCBase.a ${prefix}/lib/libCBaseMemory.a)
  list(PREPEND consumer_types ${BUILD_TYPE})
endif()
if(LAUNCHER)
  expect_files(${prefix}/Vandrel.exe ${prefix}/Vandrel-ReadMe.txt ${prefix}/Vandrel-ThirdPartyNotices.txt)
else()
  file(GLOB programs_at_top ${prefix}/*.exe)
  if(programs_at_top OR EXISTS ${prefix}/symbols)
    message(FATAL_ERROR "a tree without the launcher installed programs: ${programs_at_top}")
  endif()
endif()
expect_files(${libraries} ${prefix}/include/base/text/Utf8String.h ${prefix}/include/base/memory/Memory.h
             ${prefix}/lib/cmake/CBase/CBaseConfig.cmake ${prefix}/lib/cmake/CBase/CBaseTargets-${config}.cmake
             ${prefix}/lib/cmake/CBase/CBaseTargets-debug.cmake ${prefix}/share/CBase/toolchains/${TOOLCHAIN_NAME})
file(GLOB_RECURSE test_headers ${prefix}/include/*/tests/*)
file(GLOB pdbs_at_top ${prefix}/*.pdb)
if(test_headers OR pdbs_at_top)
  message(FATAL_ERROR "installed what is not shipped: ${test_headers} ${pdbs_at_top}")
endif()
file(READ ${prefix}/lib/cmake/CBase/CBaseConfigVersion.cmake package_version)
if(NOT package_version MATCHES "PACKAGE_VERSION \"1\\.0\\.0\"")
  message(FATAL_ERROR "CBase's package does not carry its own version:\n${package_version}")
endif()

if(LAUNCHER)
  if(NOT VERSION MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
    message(FATAL_ERROR "no version from the project: '${VERSION}'")
  endif()
  run(${CMAKE_COMMAND} -E chdir ${BUILD_DIR} cpack -B ${WORK_DIR}/packages)
  set(player ${WORK_DIR}/packages/Vandrel-${VERSION}.zip)
  set(symbols ${WORK_DIR}/packages/Vandrel-${VERSION}-symbols.zip)
  expect_files(${player} ${symbols})

  # The player's archive holds the launcher, the read-me and the notices at its
  # top, and unpacked into a game's installation folder the launcher starts the
  # game from there.
  archive_entries(${player} player_files)
  if(NOT player_files STREQUAL "Vandrel-ReadMe.txt;Vandrel-ThirdPartyNotices.txt;Vandrel.exe")
    message(FATAL_ERROR "the player's archive holds: ${player_files}")
  endif()
  set(installation ${WORK_DIR}/installation)
  file(MAKE_DIRECTORY ${installation}/Data/Base/_Dbg/Bin/Release)
  file(COPY_FILE ${START_PROBE} ${installation}/Data/Base/_Dbg/Bin/Release/VandrelR.exe)
  unpack(${player} ${installation})
  execute_process(COMMAND ${WINE_EXEC} ${WINE_TREE} Vandrel.exe from-the-archive WORKING_DIRECTORY ${installation}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(record ${installation}/Data/Base/_Dbg/Bin/Release/VandrelR.exe.started.txt)
  # The launcher does not wait for the game, which writes its record by itself.
  foreach(attempt RANGE 100)
    if(EXISTS ${record})
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.1)
  endforeach()
  if(NOT status EQUAL 0 OR NOT EXISTS ${record})
    message(FATAL_ERROR "the launcher from the player's archive (exit ${status}) did not start the game:\n${output}")
  endif()
  file(READ ${record} started)
  if(NOT started MATCHES "commandline=[^\n]*Vandrel\\.exe\"? from-the-archive\n")
    message(FATAL_ERROR "the game was started with:\n${started}")
  endif()

  # The symbols archive is a symbol store with the notices at its top.
  archive_entries(${symbols} symbol_files)
  # CMake's expressions have no counted repeats.
  string(REPEAT "[0-9A-F]" 8 time_stamp)
  string(REPEAT "[0-9A-F]" 32 guid)
  set(expected "Vandrel-ThirdPartyNotices.txt" "Vandrel.exe/${time_stamp}[0-9a-f]+/Vandrel.exe")
  if(EXPECT_PDB)
    list(APPEND expected "Vandrel.pdb/${guid}[0-9a-f]+/Vandrel.pdb")
  endif()
  list(JOIN expected ";" expected)
  if(NOT symbol_files MATCHES "^${expected}$")
    message(FATAL_ERROR "the symbols archive holds: ${symbol_files}")
  endif()
  if(EXPECT_PDB)
    unpack(${symbols} ${WORK_DIR}/store)
    file(COPY_FILE ${LAUNCHER} ${WORK_DIR}/Vandrel.exe)
    # Relative paths: the Wine process starts in WORK_DIR.
    execute_process(COMMAND ${WINE_EXEC} ${WINE_TREE} ${STORE_CHECK} store Vandrel.exe WORKING_DIRECTORY ${WORK_DIR}
                    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "the symbol store does not match the launcher (exit ${status}):\n${output}\n${errors}")
    endif()
  endif()
endif()

# A consumer configured as the README says, in the release's configuration and
# in Debug; each links its own configuration of CBase.
foreach(type IN LISTS consumer_types)
  set(consumer ${WORK_DIR}/consumer-${type})
  run(${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${consumer} -G Ninja
      -DCMAKE_TOOLCHAIN_FILE=${prefix}/share/CBase/toolchains/${TOOLCHAIN_NAME}
      -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${type})
  run(${CMAKE_COMMAND} --build ${consumer})
  file(STRINGS ${consumer}/build.ninja links REGEX "libCBased?\\.a")
  if(type STREQUAL "Debug")
    set(library "libCBased\\.a")
  else()
    set(library "libCBase\\.a")
  endif()
  if(NOT links MATCHES "lib/${library}")
    message(FATAL_ERROR "the ${type} consumer does not link ${library}:\n${links}")
  endif()
  # A relative log path: the Wine process starts in this folder.
  execute_process(COMMAND ${WINE_EXEC} ${WINE_TREE} CBaseConsumer.exe consumer.log
                  WORKING_DIRECTORY ${consumer} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT output MATCHES "log open; Vandrel for 4 players")
    message(FATAL_ERROR "the ${type} consumer ended with ${status}:\n${output}\n${errors}")
  endif()
  file(READ ${consumer}/consumer.log log)
  if(NOT log MATCHES "consumer traced")
    message(FATAL_ERROR "the ${type} consumer's log lacks its trace:\n${log}")
  endif()
endforeach()

# A project of the other compiler is refused with the reason, not linked: the
# two pass empty classes by value differently. So is one of the other
# architecture, by the package's version file.
string(REGEX MATCH "-(i686|x86_64)\\.cmake$" architecture_suffix "${TOOLCHAIN_NAME}")
if(TOOLCHAIN_NAME MATCHES "^clang-")
  set(other_compiler mingw${architecture_suffix})
else()
  set(other_compiler clang${architecture_suffix})
endif()
if(TOOLCHAIN_NAME MATCHES "i686")
  string(REPLACE "i686" "x86_64" other_architecture "${TOOLCHAIN_NAME}")
  set(package_pointer_size 32bit)
else()
  string(REPLACE "x86_64" "i686" other_architecture "${TOOLCHAIN_NAME}")
  set(package_pointer_size 64bit)
endif()
foreach(other IN ITEMS compiler architecture)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/consumer-other-${other} -G Ninja
                          -DCMAKE_TOOLCHAIN_FILE=${prefix}/share/CBase/toolchains/${other_${other}}
                          -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps the reason's lines.
  string(REGEX REPLACE "[ \n]+" " " output "${output}")
  if(other STREQUAL "compiler")
    set(reason "built with [A-Za-z]+, this project uses [A-Za-z]+")
  else()
    set(reason "version: 1\\.0\\.0 \\(${package_pointer_size}\\)")
  endif()
  if(status EQUAL 0 OR NOT output MATCHES "${reason}")
    message(FATAL_ERROR "a project of the other ${other} was not refused (${status}):\n${output}")
  endif()
endforeach()

# The release consumer's crash report names its own function, file and line:
# the package gave it the debug information and the frame pointers.
set(consumer ${WORK_DIR}/consumer-${BUILD_TYPE})
execute_process(COMMAND ${WINE_EXEC} ${WINE_TREE} CBaseConsumer.exe crash.log crash
                WORKING_DIRECTORY ${consumer} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
file(READ ${consumer}/crash.log report)
if(NOT report MATCHES "  [0-9a-f][0-9a-f][0-9a-f][0-9a-f]:[0-9a-f]+  [^\n]*ConsumerWritesToNull[^\n]*Consumer\\.cpp\\([0-9]+\\)"
   OR NOT report MATCHES "ConsumerWritesToNull[^\n]*\n(.*\n)?[^\n]*main[^\n]*Consumer\\.cpp\\([0-9]+\\)")
  message(FATAL_ERROR "the consumer's crash report (exit ${status}) names neither its function nor its caller:\n${report}")
endif()
message(STATUS "installed, packed, the player's archive ran, and consumers of CBase ran and crashed as told")
