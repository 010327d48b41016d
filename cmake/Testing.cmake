# Test helpers shared by every test folder.
if(NOT ZANDOREX_TESTS)
  return()
endif()

if(WIN32)
  # GoogleTest is built from source with the cross compiler.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set(ZANDOREX_GTEST_MAIN gtest_main)
  set(ZANDOREX_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of this build's tests")
  # Every binary the Windows tests load (tests/fixtures) lands here; the tests find them by name.
  set(ZANDOREX_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
else()
  find_package(GTest REQUIRED)
  set(ZANDOREX_GTEST_MAIN GTest::gtest_main)
endif()

enable_testing()

if(WIN32)
  # One persistent wineserver for the whole run: started before the first Wine test, stopped after the last.
  add_test(NAME wine_server_start COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-server start ${ZANDOREX_WINEPREFIX})
  add_test(NAME wine_server_stop COMMAND ${PROJECT_SOURCE_DIR}/cmake/wine-server stop ${ZANDOREX_WINEPREFIX})
  set_tests_properties(wine_server_start PROPERTIES FIXTURES_SETUP wine TIMEOUT 300)
  set_tests_properties(wine_server_stop PROPERTIES FIXTURES_CLEANUP wine)
endif()

# zx_add_test(NAME target [args...]): one CTest test running target; under the mingw build it runs
# through Wine in the build's prefix and needs the persistent server.
function(zx_add_test name target)
  add_test(NAME ${name} COMMAND ${target} ${ARGN})
  if(WIN32)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine
      ENVIRONMENT "WINEPREFIX=${ZANDOREX_WINEPREFIX};WINEDEBUG=-all")
  endif()
endfunction()

# zx_gtest(target sources... LIBS libs...): a GoogleTest executable registered as one test.
function(zx_gtest target)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} ${ZANDOREX_GTEST_MAIN})
  zx_add_test(${target} ${target})
endfunction()

# zx_copy_beside(test module [name]): the module's file copied beside the test's executable, as name
# when given, each time the test links; a changed module relinks the test, so the copy stays fresh.
function(zx_copy_beside test module)
  set(name $<TARGET_FILE_NAME:${module}>)
  if(ARGN)
    set(name ${ARGN})
  endif()
  add_dependencies(${test} ${module})
  set_property(TARGET ${test} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:${module}>)
  add_custom_command(TARGET ${test} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${module}> $<TARGET_FILE_DIR:${test}>/${name})
endfunction()
