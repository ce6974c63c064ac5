# What `cmake --install` lays out and CPack packs.
#
#   bin/                 Vandrel.exe and the players' read-me      (component player)
#   _dbg/symbols/        the PDB of every shipped program          (component symbols)
#   lib/, include/base/  the CBase static libraries and their headers  (component development)
#   lib/cmake/CBase/     the CMake package: find_package(CBase CONFIG) gives CBase::CBase
#
# From bin/, the symbol engine's search path reaches ..\_dbg\symbols, so an
# installed tree with its symbols names functions without further set-up.
# CPack packs two ZIP archives per version: the player's and the symbols.
include(GNUInstallDirs)

install(TARGETS Vandrel RUNTIME DESTINATION bin COMPONENT player)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/ReadMe.txt DESTINATION bin RENAME Vandrel-ReadMe.txt COMPONENT player)

# lld writes <program>.pdb beside each program (clang toolchain); the gcc
# build carries DWARF in the program instead and has none.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  install(FILES $<TARGET_FILE_DIR:Vandrel>/$<TARGET_FILE_BASE_NAME:Vandrel>.pdb
          DESTINATION _dbg/symbols COMPONENT symbols)
endif()

install(TARGETS CBase CBaseMemory EXPORT CBaseTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/base/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/base COMPONENT development
        FILES_MATCHING PATTERN "*.h" PATTERN "tests" EXCLUDE)
install(EXPORT CBaseTargets NAMESPACE CBase:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/CBase COMPONENT development)
include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/CBaseConfig.cmake.in
                              ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/CBase)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/CBaseConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/CBaseConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/CBase COMPONENT development)

set(CPACK_PACKAGE_NAME Vandrel)
set(CPACK_PACKAGE_VENDOR Orvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL player symbols)
set(CPACK_ARCHIVE_PLAYER_FILE_NAME Vandrel-${PROJECT_VERSION})
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME Vandrel-${PROJECT_VERSION}-symbols)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/release)
include(CPack)
