cmake_minimum_required(VERSION 3.25)
# The host project in cmake_host/, configured and built outside this tree against the installed
# SDK with one toolchain, then run; or, with FAILURE set, a configuration that must stop with that
# message.
# With PACKAGE_ONLY, packages are searched only below the toolchain's root, as many cross
# toolchains have it (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY): CMAKE_PREFIX_PATH is then re-rooted
# there, and the host names the package folder with zandorEx_DIR, as the README says.
# -D: PREFIX, SOURCE (this folder), WORK, TOOLCHAIN, [TARGET], KERNEL, WINE_RUN, [FAILURE], [PACKAGE_ONLY].
include(${SOURCE}/host_runs.cmake)
file(REMOVE_RECURSE "${WORK}")
set(options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release)
if(PACKAGE_ONLY)
  list(APPEND options -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY -DzandorEx_DIR=${PREFIX}/lib/cmake/zandorEx)
else()
  list(APPEND options -DCMAKE_PREFIX_PATH=${PREFIX})
endif()
if(TARGET)
  list(APPEND options -DZX_CLANG_CL_TARGET=${TARGET})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE}/cmake_host -B ${WORK}/build ${options}
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "[ \n]+" " " said "${err}")
if(FAILURE)
  if(NOT failed OR NOT said MATCHES "${FAILURE}")
    message(FATAL_ERROR "The configuration should stop saying '${FAILURE}':\n${out}${err}")
  endif()
  message(STATUS "stopped as expected: ${said}")
  return()
endif()
if(failed)
  message(FATAL_ERROR "configure failed:\n${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/build
  RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(failed OR out MATCHES "[Ww]arning")
  message(FATAL_ERROR "build failed or warned:\n${out}")
endif()
zx_run_host(EXE ${WORK}/build/cmake_host.exe DLL ${WORK}/build/zandorEx.dll KERNEL ${KERNEL} WORK ${WORK}/run)
