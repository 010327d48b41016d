# Portable package tests: natively under ASan and UBSan, and as 32-bit Windows programs under Wine.
zx_gtest(package_portable_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/md5_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_digest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/manifest_cipher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/bytes_stream_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_manifest_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/package_verification_test.cpp
  LIBS zx_package)
