# Windows-only package tests: real files, real version resources, the real user kernel store.
zx_gtest(zx_file_facts_win32_test SOURCES file_facts_win32_test.cpp LIBS zx_package zx_test_support)
zx_gtest(zx_package_manifest_win32_test SOURCES package_manifest_win32_test.cpp LIBS zx_package zx_test_support)
zx_gtest(zx_package_verification_win32_test SOURCES package_verification_win32_test.cpp
  LIBS zx_package zx_test_support)
# Shares the user's kernel store in this build's Wine prefix with the selection and API tests.
set_tests_properties(zx_package_verification_win32_test PROPERTIES RESOURCE_LOCK kernel_store)
