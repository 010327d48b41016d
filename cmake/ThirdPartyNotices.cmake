# What the toolchain links into the shipped binaries, and the notices its licences ask for.
#
# zx_link_map(target): the linker writes <target's binary folder>/<target>.map, from which the
# notices test reads every object and archive member linked in. Kept out of LINK_OPTIONS, so that
# the DLL's test variants, which copy those, write maps of their own names or none.
function(zx_link_map target)
  get_target_property(dir ${target} BINARY_DIR)
  set(map ${dir}/${target}.map)
  set_property(TARGET ${target} APPEND_STRING PROPERTY LINK_FLAGS " -Wl,-Map=${map}")
  set_property(TARGET ${target} PROPERTY ZX_LINK_MAP ${map})
endfunction()

# THIRD-PARTY-NOTICES in the build folder, written at build time from the copyright files of the
# toolchain's own packages (cmake/third_party_notices.cmake says which texts and why): for the
# Windows binaries in a MinGW build, for the Linux tool in a native one.
set(ZANDOREX_NOTICES ${PROJECT_BINARY_DIR}/THIRD-PARTY-NOTICES)
if(WIN32)
  set(notices_kind win32)
else()
  set(notices_kind linux)
endif()
add_custom_command(OUTPUT ${ZANDOREX_NOTICES}
  COMMAND ${CMAKE_COMMAND} -DCC=${CMAKE_C_COMPILER} -DKIND=${notices_kind} -DOUTPUT=${ZANDOREX_NOTICES}
          -P ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/cmake/third_party_notices.cmake ${PROJECT_SOURCE_DIR}/cmake/Dep5.cmake
  COMMENT "Writing THIRD-PARTY-NOTICES from the toolchain's copyright files"
  VERBATIM)
add_custom_target(zx_third_party_notices ALL DEPENDS ${ZANDOREX_NOTICES})
