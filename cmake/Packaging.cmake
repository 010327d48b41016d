# The installed SDK and the release archives. Two components: "runtime" is what a host team links
# and ships, "symbols" the PDB and the DWARF file of the DLL, kept apart from the stripped DLL.
if(NOT WIN32)
  return()
endif()
include(CMakePackageConfigHelpers)

install(TARGETS zandorEx LIBRARY DESTINATION bin COMPONENT runtime)
get_property(import_lib GLOBAL PROPERTY ZANDOREX_IMPORT_LIB)
install(FILES ${import_lib} DESTINATION lib COMPONENT runtime)
install(FILES ${ZANDOREX_INCLUDE_DIR}/zandorEx.h DESTINATION include COMPONENT runtime)
if(TARGET zandorex-tool)
  install(TARGETS zandorex-tool RUNTIME DESTINATION bin COMPONENT runtime)
endif()
install(FILES README.md LICENSE CHANGELOG.md ${ZANDOREX_NOTICES} DESTINATION . COMPONENT runtime)

set(config_dir ${PROJECT_BINARY_DIR}/package)
configure_file(cmake/zandorExConfig.cmake.in ${config_dir}/zandorExConfig.cmake @ONLY)
# Architecture is the configuration's to judge: it says why a 64-bit consumer cannot use the DLL,
# where the version file would only call the package unsuitable.
write_basic_package_version_file(${config_dir}/zandorExConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${config_dir}/zandorExConfig.cmake ${config_dir}/zandorExConfigVersion.cmake
  DESTINATION lib/cmake/zandorEx COMPONENT runtime)

install(FILES $<TARGET_FILE_DIR:zandorEx>/zandorEx.pdb $<TARGET_FILE:zandorEx>.debug
  DESTINATION bin COMPONENT symbols)

# A release names its archives after its version, every other build after its pre-release version.
set(archive_version ${ZANDOREX_RELEASE_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zandorEx)
set(CPACK_PACKAGE_VENDOR "zandorEx contributors")
set(CPACK_PACKAGE_VERSION ${archive_version})
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime symbols)
set(CPACK_ARCHIVE_RUNTIME_FILE_NAME zandorEx-${archive_version}-win32)
set(CPACK_ARCHIVE_SYMBOLS_FILE_NAME zandorEx-${archive_version}-win32-symbols)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
# Signs the staged DLL and tool when a certificate is given, and gives every staged file the
# commit's time, so that the archives depend on the commit alone.
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReleaseStaging.cmake)
set(CPACK_PACKAGE_CHECKSUM SHA256)
include(CPack)
