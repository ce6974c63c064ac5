# A crash dump read the way a developer reads one, run by ctest as `cmake -P`:
# a child program crashes and writes its minidump, and Wine's debugger opens
# the dump (`winedbg FILE.dmp`, `bt` on standard input). With the program's
# debug information beside it (the PDB of the clang build, the DWARF inside
# the gcc build), the backtrace names the crashing function, its source line
# and its caller.
# Variables: PROBE (the crashing program), WORK_DIR, WINE_ENV, WINE_TREE.

include(${CMAKE_CURRENT_LIST_DIR}/CrashProbeDump.cmake)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
crash_probe_dump(${PROBE} ${WORK_DIR} dumps)

file(WRITE ${WORK_DIR}/commands.txt "bt\nquit\n")
execute_process(COMMAND ${WINE_ENV} debug ${WINE_TREE} ${dumps} INPUT_FILE ${WORK_DIR}/commands.txt
                WORKING_DIRECTORY ${WORK_DIR} OUTPUT_VARIABLE backtrace ERROR_VARIABLE errors TIMEOUT 120)
# =>0 0x00401908 `anonymous namespace'::ProbeWriteToNull+0x8() [...\CrashProbe.cpp:75] in crashprobe
#   ... main+0xff(...) [...\CrashProbe.cpp:118] in crashprobe
if(NOT backtrace MATCHES "=>0 0x[0-9a-f]+ [^\n]*ProbeWriteToNull\\+0x[0-9a-f]+[^\n]*CrashProbe\\.cpp:[0-9]+\\]"
   OR NOT backtrace MATCHES "ProbeWriteToNull[^\n]*\n(.*\n)?[^\n]* main\\+0x[0-9a-f]+[^\n]*CrashProbe\\.cpp:[0-9]+\\]")
  message(FATAL_ERROR "the debugger's backtrace names neither the crashing function nor its caller:\n${backtrace}\n${errors}")
endif()
message(STATUS "${backtrace}")
