cmake_minimum_required(VERSION 3.25)
# Configures throw-away builds with several ZANDOREX_BUILD_NUMBER values: a malformed one stops
# the configure step, a valid one becomes the fourth field of the header's version and of the
# version resource's texts, whose product version names the commit of a git checkout.
file(REMOVE_RECURSE ${WORK})

function(configure name number result_var output_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/${name} -DZANDOREX_BUILD_NUMBER=${number}
            -DZANDOREX_TESTS=OFF -DZANDOREX_TOOL=OFF
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()

foreach(bad "x" "-1" "65536" "1.5")
  configure(bad "${bad}" result output)
  if(result EQUAL 0 OR NOT output MATCHES "ZANDOREX_BUILD_NUMBER must be")
    message(FATAL_ERROR "the build number '${bad}' should stop the configure step:\n${output}")
  endif()
endforeach()

configure(good "0042" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configure refused the build number 0042:\n${output}")
endif()
file(STRINGS ${SOURCE}/CMakeLists.txt project REGEX "^project\\(zandorEx VERSION ")
string(REGEX MATCH "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)" _ "${project}")
set(version "${CMAKE_MATCH_1}.42")
set(product "${version}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 --verify HEAD WORKING_DIRECTORY ${SOURCE}
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed)
    set(product "${version}+${commit}")
  endif()
endif()
file(READ ${WORK}/good/include/zandorEx.h header)
file(READ ${WORK}/good/generated/version_info.h resource)
foreach(expected "header:#define ZANDOREX_VERSION_BUILD 42\n" "header:#define ZANDOREX_VERSION_STRING \"${version}\"\n"
                 "resource:#define ZX_VERSION_BUILD 42\n" "resource:#define ZX_FILE_VERSION_TEXT \"${version}\"\n"
                 "resource:#define ZX_PRODUCT_VERSION_TEXT \"${product}\"\n")
  string(REGEX REPLACE "^([a-z]+):" "" line "${expected}")
  string(REGEX MATCH "^[a-z]+" file "${expected}")
  string(FIND "${${file}}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the generated ${file} lacks ${line}")
  endif()
endforeach()
message(STATUS "build number 42: version ${version}, product version ${product}")
file(REMOVE_RECURSE ${WORK})
