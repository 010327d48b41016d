cmake_minimum_required(VERSION 3.25)
# The host project in cmake_host/, configured and built outside this tree against the installed
# SDK with one toolchain, then run; or, with FAILURE set, a configuration that must stop with that
# message.
# -D: PREFIX, SOURCE (this folder), WORK, TOOLCHAIN, [TARGET], KERNEL, WINE_RUN, [FAILURE].
include(${SOURCE}/host_runs.cmake)
file(REMOVE_RECURSE "${WORK}")
set(options -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release)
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
