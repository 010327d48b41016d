# clang-cl and lld-link for Windows, without an SDK: ZX_CLANG_CL_TARGET picks the architecture
# (i686-pc-windows-msvc unless given). The compiler checks build static libraries, since there is
# no C runtime to link a test program against.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT ZX_CLANG_CL_TARGET)
  set(ZX_CLANG_CL_TARGET i686-pc-windows-msvc)
endif()
string(REGEX MATCH "^[^-]+" CMAKE_SYSTEM_PROCESSOR "${ZX_CLANG_CL_TARGET}")
find_program(ZX_CLANG_CL NAMES clang-cl clang-cl-14 PATHS /usr/lib/llvm-14/bin REQUIRED)
find_program(ZX_LLD_LINK NAMES lld-link lld-link-14 REQUIRED)
find_program(ZX_LLVM_LIB NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(ZX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 REQUIRED)
set(CMAKE_C_COMPILER ${ZX_CLANG_CL})
set(CMAKE_CXX_COMPILER ${ZX_CLANG_CL})
set(CMAKE_C_COMPILER_TARGET ${ZX_CLANG_CL_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${ZX_CLANG_CL_TARGET})
set(CMAKE_LINKER ${ZX_LLD_LINK})
set(CMAKE_AR ${ZX_LLVM_LIB})
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZX_CLANG_CL_TARGET)
# Without an SDK there are no system import libraries to link by default.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
