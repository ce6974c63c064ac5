# What `cmake --install` lays out and CPack packs.
#
#   ./                   Vandrel.exe, the players' read-me and the third-party
#                        notices                                    (component player)
#   symbols/             a symbol store of the launcher and its PDB, with the
#                        notices                                    (component symbols)
#   lib/, include/base/  the CBase static libraries (CBase and the memory room
#                        CBaseMemory), Debug and release, and their headers          (component development)
#   lib/cmake/CBase/     the CMake package: find_package(CBase CONFIG) gives CBase::CBase
#   share/CBase/toolchains/  the toolchain files a program built on CBase passes
#
# CPack packs two ZIP archives per version, each without a folder of its own
# around it: the player's, which unpacks into the game's installation folder
# as it is, and the symbols, whose top level is the symbol store.
include(GNUInstallDirs)

# The player's files and the symbols come from the launcher, which only a
# 32-bit tree builds.
if(CBASE_BUILDS_LAUNCHER)
  set(cbase_notices ${PROJECT_SOURCE_DIR}/packaging/ThirdPartyNotices.txt)
  install(TARGETS Vandrel RUNTIME DESTINATION . COMPONENT player)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/ReadMe.txt DESTINATION . RENAME Vandrel-ReadMe.txt COMPONENT player)
  install(FILES ${cbase_notices} DESTINATION . RENAME Vandrel-ThirdPartyNotices.txt COMPONENT player)

  # The store would collide with the player's Vandrel.exe in one tree, so a
  # whole install puts it in symbols/; installed alone (as CPack does for its
  # archive, or `cmake --install --component symbols`) it is the prefix itself.
  install(CODE [[
    if(CMAKE_INSTALL_COMPONENT STREQUAL "symbols")
      set(STORE_DESTINATION "")
    else()
      set(STORE_DESTINATION symbols)
    endif()
  ]] COMPONENT symbols)
  install(CODE "set(STORE_PROGRAMS \"$<TARGET_FILE:Vandrel>\")
                set(STORE_NOTICES \"${cbase_notices}\")" COMPONENT symbols)
  install(SCRIPT ${PROJECT_SOURCE_DIR}/packaging/SymbolStore.cmake COMPONENT symbols)
endif()

# The CBase package.
set(cbase_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/CBase)
set(cbase_toolchain_dir ${CMAKE_INSTALL_DATADIR}/CBase/toolchains)
install(TARGETS CBase CBaseMemory EXPORT CBaseTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/base/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/base COMPONENT development
        FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)
install(EXPORT CBaseTargets NAMESPACE CBase:: DESTINATION ${cbase_package_dir} COMPONENT development)
# The toolchain files with every module beside them that they include; cmake/
# holds nothing else but the project's own build modules.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/cmake/ DESTINATION ${cbase_toolchain_dir} COMPONENT development
        PATTERN Release.cmake EXCLUDE PATTERN Testing.cmake EXCLUDE)
include(CMakePackageConfigHelpers)
get_target_property(cbase_version CBase VERSION)
get_filename_component(cbase_toolchain_file ${CMAKE_TOOLCHAIN_FILE} NAME)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/CBaseConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfig.cmake
                              INSTALL_DESTINATION ${cbase_package_dir}
                              PATH_VARS cbase_toolchain_dir)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/CBaseConfigVersion.cmake
                                 VERSION ${cbase_version} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfigVersion.cmake
        DESTINATION ${cbase_package_dir} COMPONENT development)

# The library's Debug configuration, built beside the release one from the
# same sources and toolchain in a tree of its own, and installed with it, so
# that a studio's Debug build links a Debug CBase (libCBased.a).
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(ExternalProject)
  set(cbase_debug_dir ${CMAKE_BINARY_DIR}/cbase-debug)
  ExternalProject_Add(CBaseDebug
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${cbase_debug_dir}
    # Fresh, and with the compilers named: the step runs again whenever these
    # arguments change, and a tree configured before the toolchain changed
    # compiler would otherwise keep the one in its cache.
    CONFIGURE_COMMAND ${CMAKE_COMMAND} --fresh -S ${PROJECT_SOURCE_DIR} -B ${cbase_debug_dir} -G ${CMAKE_GENERATOR}
               -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Debug -DCBASE_BUILD_TESTS=OFF
               -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER} -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
               -DCBASE_WARNINGS_AS_ERRORS=${CBASE_WARNINGS_AS_ERRORS} -DCBASE_SANITIZE=${CBASE_SANITIZE}
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${cbase_debug_dir} --target CBase
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    EXCLUDE_FROM_ALL OFF)
  install(CODE "execute_process(COMMAND \"${CMAKE_COMMAND}\" --install \"${cbase_debug_dir}\" --component development
                                        --prefix \"\${CMAKE_INSTALL_PREFIX}\" COMMAND_ERROR_IS_FATAL ANY)"
          COMPONENT development)
endif()

if(CBASE_BUILDS_LAUNCHER)
  set(CPACK_PACKAGE_NAME Vandrel)
  set(CPACK_PACKAGE_VENDOR Orvane)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL player symbols)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_PLAYER_FILE_NAME Vandrel-${PROJECT_VERSION})
  set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME Vandrel-${PROJECT_VERSION}-symbols)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
  include(CPack)
endif()
