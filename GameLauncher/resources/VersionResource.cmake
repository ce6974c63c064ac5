# The launcher's resources carry one version, given once: vandrel_add_resources
# writes it into the resource script (FILEVERSION, PRODUCTVERSION and both
# version texts) and into the manifest's assemblyIdentity of one program.
#
#   vandrel_add_resources(<target> <major.minor.patch.build>)
#
# The manifest declares, beside running as the invoking user: every Windows
# from Vista on as supported (Windows 11 shares the id of Windows 10), so the
# system gives the program its own behaviour and not a compatibility mode;
# per-monitor DPI awareness (v2 where there is one), so the failure box is drawn
# sharp at the monitor's scale instead of stretched; and version 6 of the
# common controls, so that box has the system's current look. It does not
# declare longPathAware: the launcher's paths keep the classic limits.

set(vandrel_resource_dir ${CMAKE_CURRENT_LIST_DIR})

function(vandrel_add_resources target version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${target}: the version '${version}' is not four numbers")
  endif()
  set(parts ${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
  foreach(part IN LISTS parts)
    # A version resource holds each number in 16 bits.
    if(part GREATER 65535)
      message(FATAL_ERROR "${target}: ${part} in the version '${version}' does not fit a version resource")
    endif()
  endforeach()
  list(JOIN parts ", " VANDREL_VERSION_NUMBERS)
  set(VANDREL_VERSION ${version})

  set(generated ${CMAKE_CURRENT_BINARY_DIR}/${target}-resources)
  configure_file(${vandrel_resource_dir}/Vandrel.rc.in ${generated}/Vandrel.rc @ONLY)
  configure_file(${vandrel_resource_dir}/Vandrel.exe.manifest.in ${generated}/Vandrel.exe.manifest @ONLY)
  target_sources(${target} PRIVATE ${generated}/Vandrel.rc)
  set_source_files_properties(${generated}/Vandrel.rc PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_BINARY_DIR}/Vandrel.ico;${generated}/Vandrel.exe.manifest")
  # windres looks for the files the script names along the include folders:
  # the manifest beside the script, the icon drawn into the binary folder.
  target_include_directories(${target} PRIVATE ${generated} ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
