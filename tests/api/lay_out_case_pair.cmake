# Lays out, on the Linux side, a folder holding ZANDOR.DLL (the update) and zandor.dll (the
# installed kernel's bytes): two files there, where a Windows program would see one name.
# cmake -DFIXTURES=dir -DOUT=dir -P lay_out_case_pair.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY_FILE ${FIXTURES}/fake_kernel_34.dll ${OUT}/ZANDOR.DLL)
file(COPY_FILE ${FIXTURES}/fake_kernel_33.dll ${OUT}/zandor.dll)
