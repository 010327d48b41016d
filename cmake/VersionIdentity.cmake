# Version identity of a build: the project version, the build number as the fourth field, and for
# a build from git the commit, which goes into the product version text.
#   ZANDOREX_VERSION_FOUR     1.2.3.4
#   ZANDOREX_PRODUCT_VERSION  1.2.3.4, or 1.2.3.4+<12 hex digits of the commit>
#   ZANDOREX_COMMIT           the full commit, empty outside git
#   ZANDOREX_RELEASE_VERSION  the name of the build in archive names and --version: 1.2.3 (1.2.3.4
#                             with a build number) for the commit tagged v1.2.3, which is the
#                             release; any other build is a pre-release of it, 1.2.3-dev.N+gHASH,
#                             N the commits since the last tag v*.*.* (or all of them), HASH the
#                             commit's first 12 hexadecimal digits; 1.2.3-dev outside git
if(NOT ZANDOREX_BUILD_NUMBER MATCHES "^[0-9]+$" OR ZANDOREX_BUILD_NUMBER GREATER 65535)
  message(FATAL_ERROR "ZANDOREX_BUILD_NUMBER must be a whole number from 0 to 65535, not '${ZANDOREX_BUILD_NUMBER}'")
endif()
# A version field is one 16-bit word of the version resource.
foreach(part MAJOR MINOR PATCH)
  if(PROJECT_VERSION_${part} GREATER 65535)
    message(FATAL_ERROR "Version field ${part} (${PROJECT_VERSION_${part}}) does not fit the version resource")
  endif()
endforeach()
math(EXPR ZANDOREX_BUILD_NUMBER_VALUE "${ZANDOREX_BUILD_NUMBER}")  # no leading zeros
set(ZANDOREX_VERSION_FOUR "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.${ZANDOREX_BUILD_NUMBER_VALUE}")

set(ZANDOREX_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --verify HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE commit ERROR_QUIET
    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE top ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Only the checkout of this project counts, not a repository that merely contains the folder.
  if(NOT failed AND commit MATCHES "^[0-9a-f]+$" AND top STREQUAL PROJECT_SOURCE_DIR)
    set(ZANDOREX_COMMIT ${commit})
    # A new commit or tag reconfigures, so no version names an older state.
    foreach(ref HEAD logs/HEAD packed-refs refs/tags)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path ${ref}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(path AND EXISTS "${path}")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${path}")
      endif()
    endforeach()
  endif()
endif()
if(ZANDOREX_BUILD_NUMBER_VALUE EQUAL 0)
  set(release ${PROJECT_VERSION})
else()
  set(release ${ZANDOREX_VERSION_FOUR})
endif()
if(ZANDOREX_COMMIT)
  string(SUBSTRING ${ZANDOREX_COMMIT} 0 12 short)
  set(ZANDOREX_PRODUCT_VERSION "${ZANDOREX_VERSION_FOUR}+${short}")
  execute_process(COMMAND ${GIT_EXECUTABLE} tag --points-at HEAD WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE tags OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REPLACE "\n" ";" tags "${tags}")
  if("v${PROJECT_VERSION}" IN_LIST tags)
    set(ZANDOREX_RELEASE_VERSION ${release})
  else()
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --tags --match "v[0-9]*.[0-9]*.[0-9]*" --abbrev=0 HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE last OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE untagged ERROR_QUIET)
    if(untagged)
      set(range HEAD)
    else()
      set(range ${last}..HEAD)
    endif()
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count ${range} WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      OUTPUT_VARIABLE distance OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(ZANDOREX_RELEASE_VERSION "${release}-dev.${distance}+g${short}")
  endif()
else()
  set(ZANDOREX_PRODUCT_VERSION "${ZANDOREX_VERSION_FOUR}")
  set(ZANDOREX_RELEASE_VERSION "${release}-dev")
endif()

# The public header carries the version macros; every target in the tree includes this copy.
set(ZANDOREX_INCLUDE_DIR ${PROJECT_BINARY_DIR}/include)
configure_file(${PROJECT_SOURCE_DIR}/include/zandorEx.h.in ${ZANDOREX_INCLUDE_DIR}/zandorEx.h @ONLY)
# The version resource's values, for the resource compiler.
configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.h.in ${PROJECT_BINARY_DIR}/generated/version_info.h @ONLY)
