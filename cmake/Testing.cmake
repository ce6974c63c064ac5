# GoogleTest built from the Debian source package with the cross compiler, and
# every test run under Wine through the cross-compiling emulator.
#
# The Wine prefix, the X display and a persistent wineserver belong to the build
# tree; the fixture tests wine_start and wine_stop bring them up before the first
# test and take them down after the last, so ctest never waits on Wine's
# background processes through its output pipes.

set(CBASE_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(${CBASE_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

set(CBASE_WINE_TREE ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/wine-exec ${CBASE_WINE_TREE})

add_test(NAME wine_start COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-env start ${CBASE_WINE_TREE})
set_tests_properties(wine_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 180)
add_test(NAME wine_stop COMMAND ${CMAKE_SOURCE_DIR}/scripts/wine-env stop ${CBASE_WINE_TREE})
set_tests_properties(wine_stop PROPERTIES FIXTURES_CLEANUP wine)

# cbase_add_test(NAME <name> SOURCES <files...> [LIBRARIES <targets...>] [DEPENDS <targets...>]
#                [LAYER <target>])
# One gtest program; DEPENDS names programs that its tests start. LAYER, for
# a layer below CBase, is the one library the program links in place of CBase
# and the test support, so that the layer is shown to stand on its own.
function(cbase_add_test)
  cmake_parse_arguments(T "" "NAME;LAYER" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_LAYER)
    target_link_libraries(${T_NAME} PRIVATE ${T_LAYER} GTest::gtest_main ${T_LIBRARIES})
  else()
    target_link_libraries(${T_NAME} PRIVATE CBase TestSupport GTest::gtest_main ${T_LIBRARIES})
  endif()
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1)
  set_tests_properties(${T_NAME} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 240)
endfunction()

# cbase_add_tests(<prefix> [LIBRARIES <targets...>] [DEPENDS <targets...>] [LAYER <target>])
# A gtest program <prefix>_<Name> for every <Name>.cpp ending in "Tests.cpp"
# in the calling folder.
function(cbase_add_tests prefix)
  cmake_parse_arguments(T "" "LAYER" "LIBRARIES;DEPENDS" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  foreach(source IN LISTS test_sources)
    get_filename_component(name ${source} NAME_WE)
    cbase_add_test(NAME ${prefix}_${name} SOURCES ${source} LIBRARIES ${T_LIBRARIES} DEPENDS ${T_DEPENDS}
                   LAYER ${T_LAYER})
  endforeach()
endfunction()

# cbase_add_fuzz(<prefix> <Program> <inputs> [LIBRARIES <targets...>])
# A fuzz program built from <Program>.cpp in the calling folder, run as
# "<Program> SEED COUNT". The test <prefix>_<Program> is CI's short campaign
# of <inputs> inputs from seed 1; long campaigns are run by hand.
function(cbase_add_fuzz prefix program inputs)
  cmake_parse_arguments(F "" "" "LIBRARIES" ${ARGN})
  add_executable(${program} ${program}.cpp)
  target_link_libraries(${program} PRIVATE CBase ${F_LIBRARIES})
  add_test(NAME ${prefix}_${program} COMMAND ${program} 1 ${inputs})
  set_tests_properties(${prefix}_${program} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT 240)
endfunction()
