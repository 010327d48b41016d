# Lays out a kernel store on the Linux side with the natively built tool, as a build server does
# for an image: two packages installed, a leftover of an interrupted install, then remove, prune and
# status. The Windows suite then hands the store to the library.
# cmake -DTOOL=native zandorex-tool -DFIXTURES=dir -DOUT=dir -P lay_out_native_store.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../support/tool_run.cmake)

file(REMOVE_RECURSE ${OUT})
foreach(version 7 123)
  file(MAKE_DIRECTORY ${OUT}/pkg${version}/sub)
  file(COPY_FILE ${FIXTURES}/fake_kernel_34.dll ${OUT}/pkg${version}/zandor.dll)
  file(COPY_FILE ${FIXTURES}/versioned_34.dll ${OUT}/pkg${version}/sub/helper.dll)
  run(0 "package ${version}, 2 files" pack ${OUT}/pkg${version} --version ${version})
  run(0 "installed package ${version} in ${OUT}/store/${version}/" install ${OUT}/pkg${version} --version ${version} --origin 33 --store ${OUT}/store)
endforeach()
file(MAKE_DIRECTORY ${OUT}/store/.incoming-9-interrupted)
run(0 "package 7: passes\npackage 123 (configured): passes\nleftover .incoming-9-interrupted (folder)" status --store ${OUT}/store)
run(1 "package 123 is the version kernel.ini names" remove 123 --store ${OUT}/store)
run(0 "pruned ${OUT}/store/: 2 removed, 0 skipped, kept the configured version 123" prune --store ${OUT}/store)
run(0 "\"packages\":[{\"version\":123," status --json --store ${OUT}/store)
run(2 "--store DIR is required" status)
