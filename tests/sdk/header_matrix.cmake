cmake_minimum_required(VERSION 3.25)
# The public header compiled in every language standard a host may use, with every warning an
# error: MinGW's gcc and g++ with -Wall -Wextra -Werror -pedantic, and clang-cl with /W4 /WX for
# the MSVC target. -D: INCLUDE (the folder of zandorEx.h), SOURCE (this folder), WORK, CC, CXX.
find_program(CLANG_CL NAMES clang-cl clang-cl-14 REQUIRED)
file(MAKE_DIRECTORY ${WORK})
set(gnu -Wall -Wextra -Werror -pedantic -I${INCLUDE} -c ${SOURCE}/header_matrix.c)
set(cl --target=i686-pc-windows-msvc /W4 /WX /I${INCLUDE} /c)
# name | compiler | flags
set(cases
  "C89|${CC}|-std=c89,-x,c"
  "C99|${CC}|-std=c99,-x,c"
  "C11|${CC}|-std=c11,-x,c"
  "C++98|${CXX}|-std=c++98,-x,c++"
  "C++11|${CXX}|-std=c++11,-x,c++"
  "C++17|${CXX}|-std=c++17,-x,c++"
  "C++20|${CXX}|-std=c++20,-x,c++"
  "clang-cl C|${CLANG_CL}|/TC"
  "clang-cl C++14|${CLANG_CL}|/TP,/std:c++14"
  "clang-cl C++20|${CLANG_CL}|/TP,/std:c++20")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 compiler)
  list(GET fields 2 flags)
  string(REPLACE "," ";" flags "${flags}")
  if(name MATCHES "^clang-cl")
    # A source path that starts with a slash would read as an option.
    set(command ${compiler} ${flags} ${cl} /Fo${WORK}/matrix.obj -- ${SOURCE}/header_matrix.c)
  else()
    # -x comes before the source it applies to.
    set(command ${compiler} ${flags} ${gnu} -o ${WORK}/matrix.o)
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed OR NOT out STREQUAL "")
    message(SEND_ERROR "${name}: the header should compile without a warning:\n${out}")
  else()
    message(STATUS "${name}: compiles cleanly")
  endif()
endforeach()
