cmake_minimum_required(VERSION 3.25)
# How the public header compiles for a host, by clang for the MSVC target: declarations imported
# unless ZANDOREX_NO_DLLIMPORT, and a stop for 64-bit targets.
# -D: INCLUDE (the folder of zandorEx.h), SOURCE (this folder), WORK.
find_program(CLANG NAMES clang clang-14 REQUIRED)
find_program(LLVM_NM NAMES llvm-nm llvm-nm-14 REQUIRED)
file(MAKE_DIRECTORY ${WORK})

# name | target | defines | expected: "fails:<message regex>" or "refers:<symbol>"
set(cases
  "64-bit target|x86_64-pc-windows-msvc||fails:zandorEx.dll is a 32-bit DLL"
  "imported call|i686-pc-windows-msvc||refers:__imp__ZDP2P_IsInit@0"
  "plain call|i686-pc-windows-msvc|ZANDOREX_NO_DLLIMPORT|refers:_ZDP2P_IsInit@0"
  "own definition, imported declaration|i686-pc-windows-msvc|ZX_DEFINE|fails:dllimport"
  "own definition, plain declaration|i686-pc-windows-msvc|ZX_DEFINE,ZANDOREX_NO_DLLIMPORT|refers:")
set(failures 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 target)
  list(GET fields 2 defines)
  list(GET fields 3 expected)
  string(REPLACE "," ";-D" defines "${defines}")
  set(flags --target=${target} -std=c11 -Wall -Wextra -Werror -I${INCLUDE} -c ${SOURCE}/header_use.c -o ${WORK}/header_use.obj)
  if(defines)
    list(PREPEND flags -D${defines})
  endif()
  file(REMOVE ${WORK}/header_use.obj)
  execute_process(COMMAND ${CLANG} ${flags} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(expected MATCHES "^fails:(.*)")
    set(pattern "${CMAKE_MATCH_1}")
    if(failed AND out MATCHES "${pattern}")
      message(STATUS "${name}: stops as it should (${pattern})")
    else()
      message(SEND_ERROR "${name}: should stop saying '${pattern}', got:\n${out}")
    endif()
    continue()
  endif()
  string(REGEX REPLACE "^refers:" "" symbol "${expected}")
  if(failed OR NOT out STREQUAL "")
    message(SEND_ERROR "${name}: should compile cleanly:\n${out}")
    continue()
  endif()
  execute_process(COMMAND ${LLVM_NM} --undefined-only ${WORK}/header_use.obj OUTPUT_VARIABLE undefined)
  if(symbol STREQUAL "")
    message(STATUS "${name}: compiles")
  elseif(undefined MATCHES "U ${symbol}\n")
    message(STATUS "${name}: refers to ${symbol}")
  else()
    message(SEND_ERROR "${name}: should refer to ${symbol}; refers to:\n${undefined}")
  endif()
endforeach()
