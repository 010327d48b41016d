cmake_minimum_required(VERSION 3.25)
# Installs the build into a fresh PREFIX and checks that it holds exactly the SDK's files.
# -D: BUILD, PREFIX.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE err)
if(failed)
  message(FATAL_ERROR "install failed: ${err}")
endif()
file(GLOB_RECURSE files RELATIVE ${PREFIX} ${PREFIX}/*)
list(SORT files)
set(want CHANGELOG.md LICENSE README.md THIRD-PARTY-NOTICES bin/zandorEx.dll bin/zandorEx.dll.debug bin/zandorEx.pdb
    bin/zandorex-tool.exe include/zandorEx.h lib/cmake/zandorEx/zandorExConfig.cmake
    lib/cmake/zandorEx/zandorExConfigVersion.cmake lib/zandorEx.lib)
if(NOT files STREQUAL want)
  message(FATAL_ERROR "installed files:\n  ${files}\nwant:\n  ${want}")
endif()
message(STATUS "installed ${PREFIX}: ${files}")
