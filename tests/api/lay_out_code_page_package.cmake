# A package folder with names outside ASCII, packed on the Linux side by the natively built tool as
# a build server does: refused without --code-page, then packed with --code-page 932. The Windows
# suite under code page 932 hands the folder to the library.
# cmake -DTOOL=native zandorex-tool -DFIXTURES=dir -DOUT=dir -P lay_out_code_page_package.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/tool_run.cmake)

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY "${OUT}/sub表")
file(COPY_FILE ${FIXTURES}/fake_kernel_34.dll ${OUT}/zandor.dll)
file(COPY_FILE ${FIXTURES}/versioned_34.dll "${OUT}/中.dll")
file(COPY_FILE ${FIXTURES}/versioned_34.dll "${OUT}/sub表/helper.dll")
run(1 "a name outside ASCII; give --code-page N" pack ${OUT} --version 123)
if(EXISTS ${OUT}/fileinfo.dat)
  message(FATAL_ERROR "pack without --code-page wrote ${OUT}/fileinfo.dat")
endif()
run(0 "package 123, 3 files" pack ${OUT} --version 123 --code-page 932)
run(0 "result: passes" verify ${OUT} --version 123 --code-page 932)
run(0 "2. zandor.dll" inspect ${OUT}/fileinfo.dat --version 123 --code-page 932)
run(0 "3. 中.dll" inspect ${OUT}/fileinfo.dat --version 123 --code-page 932)
