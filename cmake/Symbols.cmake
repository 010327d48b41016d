# zx_split_symbols(target): the module is linked with its debug information and a PDB named after
# it (found through the CodeView record of its debug directory), then its DWARF goes to
# <file>.debug, found through a debug link, and the module itself is stripped. The PDB name is
# given without a folder, so the record holds no build path. Under SOURCE_DATE_EPOCH the PDB's
# time-based signature takes that time.
function(zx_split_symbols target)
  if(NOT WIN32 OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  set_target_properties(${target} PROPERTIES ZX_SPLIT_SYMBOLS ON)
  target_link_options(${target} PRIVATE -Wl,--pdb=$<TARGET_FILE_BASE_NAME:${target}>.pdb)
  set(file $<TARGET_FILE_NAME:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    COMMAND ${CMAKE_COMMAND} -DPDB=$<TARGET_FILE_BASE_NAME:${target}>.pdb -P ${PROJECT_SOURCE_DIR}/cmake/pdb_signature.cmake
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
endfunction()
