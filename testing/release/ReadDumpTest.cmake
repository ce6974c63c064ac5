# A player's crash dump read on another machine, run by ctest as `cmake -P`:
# the crashing program runs from a folder of its own, which is deleted once
# the dump is written; scripts/read-dump then reads the dump with the
# program's exe and PDB taken from a folder that holds them side by side, and
# from a symbol store (<name>/<key>/<name>, the keys from the exe's headers).
# The backtrace must name the crashing function and its caller with file and
# line. An exe of another build is refused.
# Variables: PROBE (the crashing program, its PDB beside it), OTHER_EXE (a
# program of another build), WORK_DIR, READ_DUMP, WINE_ENV, WINE_TREE, READOBJ.

function(run_read_dump symbols result_variable output_variable)
  execute_process(COMMAND ${READ_DUMP} --wine ${WINE_TREE} ${dump} ${symbols}
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 150)
  set(${result_variable} ${status} PARENT_SCOPE)
  set(${output_variable} "${output}${errors}" PARENT_SCOPE)
endfunction()

function(expect_backtrace symbols)
  run_read_dump(${symbols} status backtrace)
  # =>0 0x00401aa8 `anonymous namespace'::ProbeWriteToNull+0x8() [base\diagnostics\tests\CrashProbe.cpp:76] in crashprobe
  #   2 0x004016bc main+0xfc(...) [base\diagnostics\tests\CrashProbe.cpp:212] in crashprobe
  if(NOT status EQUAL 0
     OR NOT backtrace MATCHES "=>0 0x[0-9a-f]+ [^\n]*ProbeWriteToNull\\+0x[0-9a-f]+[^\n]*CrashProbe\\.cpp:[0-9]+\\]"
     OR NOT backtrace MATCHES "ProbeWriteToNull[^\n]*\n(.*\n)?[^\n]* main\\+0x[0-9a-f]+[^\n]*CrashProbe\\.cpp:[0-9]+\\]")
    message(FATAL_ERROR "read-dump with ${symbols} (exit ${status}) names neither the crashing function nor its caller:\n${backtrace}")
  endif()
  message(STATUS "${symbols}:\n${backtrace}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/CrashProbeDump.cmake)

get_filename_component(probe_name ${PROBE} NAME)
get_filename_component(probe_base ${PROBE} NAME_WE)
get_filename_component(probe_dir ${PROBE} DIRECTORY)
set(probe_pdb ${probe_dir}/${probe_base}.pdb)

file(REMOVE_RECURSE ${WORK_DIR})
set(ran_here ${WORK_DIR}/player/Vandrel)
file(MAKE_DIRECTORY ${ran_here})
file(COPY ${PROBE} ${probe_pdb} DESTINATION ${ran_here})
crash_probe_dump(${ran_here}/${probe_name} ${ran_here} written)
set(dump ${WORK_DIR}/sent/player.dmp)
file(MAKE_DIRECTORY ${WORK_DIR}/sent)
file(RENAME ${written} ${dump})
file(REMOVE_RECURSE ${WORK_DIR}/player)

# Side by side.
file(COPY ${PROBE} ${probe_pdb} DESTINATION ${WORK_DIR}/flat)
expect_backtrace(${WORK_DIR}/flat)

# A symbol store: the image under its time stamp and image size, the PDB under
# its GUID and age, all in hex.
execute_process(COMMAND ${READOBJ} --file-headers --coff-debug-directory ${PROBE}
                OUTPUT_VARIABLE headers COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "\n  TimeDateStamp: [^\n]*\\(0x([0-9A-Fa-f]+)\\)" _ "${headers}")
set(time_stamp ${CMAKE_MATCH_1})
string(REGEX MATCH "\n  SizeOfImage: ([0-9]+)" _ "${headers}")
math(EXPR size_of_image "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
string(REGEX MATCH "PDBGUID: \\(([0-9A-F ]+)\\)" _ "${headers}")
string(REPLACE " " ";" guid_bytes "${CMAKE_MATCH_1}")
string(REGEX MATCH "PDBAge: ([0-9]+)" _ "${headers}")
math(EXPR age "${CMAKE_MATCH_1}" OUTPUT_FORMAT HEXADECIMAL)
list(LENGTH guid_bytes guid_length)
if(NOT time_stamp OR NOT size_of_image OR NOT guid_length EQUAL 16 OR NOT age)
  message(FATAL_ERROR "no image or PDB key in the headers of ${PROBE}:\n${headers}")
endif()
# The GUID's first three fields are little-endian numbers.
set(guid "")
foreach(i 3 2 1 0 5 4 7 6 8 9 10 11 12 13 14 15)
  list(GET guid_bytes ${i} byte)
  string(APPEND guid ${byte})
endforeach()
string(LENGTH "${time_stamp}" digits)
while(digits LESS 8)
  string(PREPEND time_stamp 0)
  math(EXPR digits "${digits} + 1")
endwhile()
string(REGEX REPLACE "^0x" "" size_of_image ${size_of_image})
string(REGEX REPLACE "^0x" "" age ${age})
string(TOUPPER "${time_stamp}${size_of_image}" image_key)
string(TOUPPER "${guid}${age}" pdb_key)
set(store ${WORK_DIR}/store)
file(COPY ${PROBE} DESTINATION ${store}/${probe_name}/${image_key})
file(COPY ${probe_pdb} DESTINATION ${store}/${probe_base}.pdb/${pdb_key})
# A build of another time beside it, under a key of its own.
file(MAKE_DIRECTORY ${store}/${probe_name}/00000001A000)
file(COPY_FILE ${OTHER_EXE} ${store}/${probe_name}/00000001A000/${probe_name})
expect_backtrace(${store})

# Another build's program by the same name is not taken for it.
file(MAKE_DIRECTORY ${WORK_DIR}/other)
file(COPY_FILE ${OTHER_EXE} ${WORK_DIR}/other/${probe_name})
file(COPY ${probe_pdb} DESTINATION ${WORK_DIR}/other)
run_read_dump(${WORK_DIR}/other status output)
if(status EQUAL 0 OR NOT output MATCHES "holds no ${probe_name} of this build")
  message(FATAL_ERROR "read-dump took another build's program (exit ${status}):\n${output}")
endif()
