# Writes THIRD-PARTY-NOTICES from the copyright files of the toolchain's packages, as installed on
# the machine that builds. -D: CC (the C compiler), KIND (win32 or linux), OUTPUT.
#
# win32: zandorEx.dll and zandorex-tool.exe link the MinGW-w64 runtime statically: its C runtime
# (ZPL 2.1, whose second condition asks binary copies to reproduce the notice), the printf family
# and gdtoa of that runtime, winpthreads (MIT), and GCC's libgcc and libstdc++ (GPL with the GCC
# Runtime Library Exception, which asks for no notice; its statement is kept for the record). The
# paragraphs below are those of the runtime's copyright file that govern the sources linked in;
# tests/sdk/third_party_notices.cmake derives them again from the linker maps.
# linux: the Linux tool links only the C library's and GCC's start files statically, and the
# system's shared libraries at run time.
include(${CMAKE_CURRENT_LIST_DIR}/Dep5.cmake)

# The installed package that holds a file the compiler finds by name.
function(package_of name out)
  if(name STREQUAL "libgcc")
    execute_process(COMMAND ${CC} -print-libgcc-file-name OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  else()
    execute_process(COMMAND ${CC} -print-file-name=${name} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CC} does not find ${name}")
  endif()
  file(REAL_PATH "${path}" path)
  execute_process(COMMAND dpkg-query -S "${path}" RESULT_VARIABLE failed OUTPUT_VARIABLE text ERROR_QUIET)
  if(failed OR NOT text MATCHES "^([^:,]+)(:[a-z0-9]+)?: ")
    message(FATAL_ERROR "no installed package holds ${path}: the notices come from the toolchain's Debian packages")
  endif()
  set(package ${CMAKE_MATCH_1})
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package} OUTPUT_VARIABLE version)
  set(copyright /usr/share/doc/${package}/copyright)
  if(NOT EXISTS ${copyright})
    message(FATAL_ERROR "${package} has no copyright file at ${copyright}")
  endif()
  set(${out} ${package} PARENT_SCOPE)
  set(${out}_version ${version} PARENT_SCOPE)
  set(${out}_copyright ${copyright} PARENT_SCOPE)
endfunction()

# The text of a free-form copyright file from the line that starts with `first` to the line
# before the one matching `end` (a regular expression).
function(excerpt file first end out)
  file(READ ${file} text)
  string(FIND "${text}" "\n${first}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} no longer has the text '${first}': review the notices")
  endif()
  math(EXPR at "${at} + 1")
  string(SUBSTRING "${text}" ${at} -1 text)
  string(REGEX MATCH "\n${end}" ending "${text}")
  if(ending STREQUAL "")
    message(FATAL_ERROR "${file}: nothing matches '${end}' after '${first}': review the notices")
  endif()
  string(FIND "${text}" "${ending}" at)
  string(SUBSTRING "${text}" 0 ${at} text)
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(rule "================================================================================")
set(notes "")

# A section for the paragraph of a machine-readable copyright file whose first pattern is given.
function(add_paragraph prefix first title)
  math(EXPR last "${${prefix}_count} - 1")
  foreach(i RANGE 0 ${last})
    list(GET ${prefix}_${i}_files 0 pattern)
    if(pattern STREQUAL first)
      zx_dep5_licence_text(${prefix} ${i} text)
      if(text STREQUAL "")
        message(FATAL_ERROR "no licence text for 'Files: ${first}' (${${prefix}_${i}_license})")
      endif()
      string(REPLACE "\n" "\n           " copyright "${${prefix}_${i}_copyright}")
      string(APPEND notes "\n${title}\nFiles: ${first} (of the runtime's sources)\nCopyright: ${copyright}\nLicense: ${${prefix}_${i}_license}\n\n${text}\n")
      set(notes "${notes}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "the copyright file has no paragraph 'Files: ${first}': review the notices")
endfunction()

# GCC's statement and its runtime library exception, from a copyright file of GCC's packages.
function(add_gcc file)
  excerpt(${file} "GCC is Copyright" "The libbacktrace library" statement)
  excerpt(${file} "GCC RUNTIME LIBRARY EXCEPTION" "[^ \n][^\n]*:\n" exception)
  string(APPEND notes "\n${statement}\n\n${exception}\n")
  set(notes "${notes}" PARENT_SCOPE)
endfunction()

if(KIND STREQUAL "win32")
  package_of(libmingwex.a runtime)
  package_of(libgcc gcc)
  package_of(libstdc++.a cxx)
  set(head "zandorEx.dll and zandorex-tool.exe contain parts of the runtime libraries of the compiler
that built them, linked in statically so that they need no DLL beside them. The licences of
these parts ask that copies in binary form reproduce the notices below. They are taken, at each
build, from the copyright files of the toolchain's Debian packages.")
  zx_dep5_read(${runtime_copyright} rt)
  if(NOT rt_format)
    message(FATAL_ERROR "${runtime_copyright} is not a machine-readable copyright file")
  endif()
  string(APPEND notes "\n${rule}\nThe MinGW-w64 runtime\nPackage: ${runtime} ${runtime_version}\n${rule}\n")
  add_paragraph(rt "*" "The C runtime: start-up code, libmingw32, libmingwex and the static part of libmsvcrt")
  add_paragraph(rt "mingw-w64-crt/crt/*" "The C runtime's start-up and thread-local code")
  add_paragraph(rt "mingw-w64-crt/misc/basename.c" "The C runtime's printf family")
  add_paragraph(rt "mingw-w64-crt/gdtoa/*" "gdtoa, the C runtime's conversions between numbers and text")
  add_paragraph(rt "mingw-w64-crt/gdtoa/qnan.c" "gdtoa's NaN values and rounding conversions")
  add_paragraph(rt "mingw-w64-libraries/winpthreads/*" "winpthreads, the POSIX threads under libstdc++'s threads and locks")
  add_paragraph(rt "mingw-w64-libraries/winpthreads/include/pthread.h" "winpthreads' header")
  string(APPEND notes "\n${rule}\nGCC's runtime libraries: libgcc and libstdc++\nPackage: ${gcc} ${gcc_version}\nPackage: ${cxx} ${cxx_version}\n${rule}\n")
  add_gcc(${gcc_copyright})
elseif(KIND STREQUAL "linux")
  package_of(Scrt1.o libc)
  package_of(libgcc gcc)
  set(head "bin/zandorex-tool links statically only the start files of the C library and of GCC, with the
notices below, taken at build time from the copyright files of the toolchain's Debian packages.
At run time it uses the system's shared libraries, which this archive does not contain: the C
library (libc.so.6, libm.so.6), GCC's libgcc_s.so.1 and libstdc++.so.6, and OpenSSL's libcrypto.so.3.")
  excerpt(${libc_copyright} "* Most of the GNU C library is under the following copyright:" "\\* " libc_text)
  string(APPEND notes "\n${rule}\nThe GNU C Library's start files (Scrt1.o, crti.o, crtn.o)\nPackage: ${libc} ${libc_version}\n${rule}\n\n${libc_text}\n")
  string(APPEND notes "\n${rule}\nGCC's start files (crtbeginS.o, crtendS.o) and libgcc\nPackage: ${gcc} ${gcc_version}\n${rule}\n")
  add_gcc(${gcc_copyright})
else()
  message(FATAL_ERROR "KIND is win32 or linux, not '${KIND}'")
endif()

file(WRITE ${OUTPUT}.new "THIRD-PARTY NOTICES\n\n${head}\n${notes}")
file(RENAME ${OUTPUT}.new ${OUTPUT})
