cmake_minimum_required(VERSION 3.25)
# The C and the C++ host, compiled by clang for the MSVC target and linked by lld-link with
# /safeseh against the installed import library, with no SDK and no C runtime; then run.
# -D: PREFIX (the installed SDK), SOURCE (this folder), WORK, KERNEL, WINE_RUN, HEADER_VERSION.
include(${SOURCE}/host_runs.cmake)
find_program(CLANG NAMES clang clang-14 REQUIRED)
find_program(LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(failed OR NOT out STREQUAL "")
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command}\n${out}")  # a warning fails too
  endif()
endfunction()

set(build "${WORK}/build")
file(REMOVE_RECURSE "${build}")
file(MAKE_DIRECTORY "${build}")
run(${LLVM_DLLTOOL} -m i386 -k -d ${SOURCE}/hosts/kernel32.def -l ${build}/kernel32.lib)
set(common --target=i686-pc-windows-msvc -O1 -Wall -Wextra -Werror -I${PREFIX}/include -I${SOURCE}/hosts)
run(${CLANG} ${common} -std=c11 -DZX_HOST_OWN_ENTRY -c ${SOURCE}/hosts/c_host.c -o ${build}/c_host.obj)
run(${CLANG} ${common} -x c++ -std=c++17 -fno-exceptions -fno-rtti -c ${SOURCE}/hosts/cpp_host.cpp
    -o ${build}/cpp_host.obj)
foreach(host c_host cpp_host)
  run(${LLD_LINK} /nologo /safeseh /nodefaultlib /entry:HostMain /subsystem:console
      ${build}/${host}.obj ${PREFIX}/lib/zandorEx.lib ${build}/kernel32.lib /out:${build}/${host}.exe)
endforeach()

zx_run_host(EXE ${build}/c_host.exe DLL ${PREFIX}/bin/zandorEx.dll KERNEL ${KERNEL} WORK ${WORK}/c_host)
zx_run_host(EXE ${build}/cpp_host.exe DLL ${PREFIX}/bin/zandorEx.dll KERNEL ${KERNEL} WORK ${WORK}/cpp_host
  HEADER_VERSION ${HEADER_VERSION})
