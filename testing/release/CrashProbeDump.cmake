# crash_probe_dump(<program> <folder> <variable>): runs the crash probe in
# <folder> (its current folder, where it writes its log and its minidump), lets
# it crash, and sets <variable> to the one minidump it left there.
# Needs WINE_ENV and WINE_TREE.
function(crash_probe_dump program folder variable)
  # Relative paths: the program starts in folder. It ends by the crash.
  execute_process(COMMAND ${WINE_ENV} exec ${WINE_TREE} ${program} write probe.log .
                  WORKING_DIRECTORY ${folder} RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
  file(GLOB dumps ${folder}/Probe_*.dmp)
  list(LENGTH dumps count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the crash (exit ${status}) left ${count} minidumps in ${folder}")
  endif()
  set(${variable} ${dumps} PARENT_SCOPE)
endfunction()
