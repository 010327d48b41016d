// The version resources of the DLL and of zandorex-tool.exe, and the header's macros, come from the
// same build settings: the project version, the build number as fourth field, the commit in the
// product version text.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zandorEx.h"

namespace zx::test {
namespace {

// Loads the whole version resource of one file into data_ and compares its numbers and texts with
// the header's macros and the build's expected values. SetUp runs before each test and looks for
// the file named by the parameter in the folder of the running test executable, so both files must
// be built there. If the file or its resource is missing, SetUp fails and the test body does not
// run. VerQueryValueA returns pointers into data_, so the buffer must not change while a result is
// in use.
class VersionResource : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    ASSERT_GT(length, 0u);
    std::string dll(path, length);
    // The + 1 keeps the trailing backslash, so the file name can be appended directly.
    dll = dll.substr(0, dll.rfind('\\') + 1) + GetParam();
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &handle);
    ASSERT_GT(size, 0u);
    data_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, data_.data()));
  }

  std::string Text(const char* name) {
    char* value = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904b0\\") + name;
    // An absent text gives "(none)", so the comparison fails with a readable value instead of
    // reading through a null pointer.
    if (!VerQueryValueA(data_.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) return "(none)";
    return value;
  }

  std::vector<char> data_;
};

TEST_P(VersionResource, FixedFieldsAreTheHeadersVersion) {
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data_.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  const DWORD ms = DWORD(ZANDOREX_VERSION_MAJOR) << 16 | ZANDOREX_VERSION_MINOR;
  const DWORD ls = DWORD(ZANDOREX_VERSION_PATCH) << 16 | ZANDOREX_VERSION_BUILD;
  EXPECT_EQ(fixed->dwFileVersionMS, ms);
  EXPECT_EQ(fixed->dwFileVersionLS, ls);
  EXPECT_EQ(fixed->dwProductVersionMS, ms);
  EXPECT_EQ(fixed->dwProductVersionLS, ls);
  // Without this check, header and resource could agree with each other on a wrong build number.
  EXPECT_EQ(ZANDOREX_VERSION_BUILD, ZX_EXPECTED_BUILD_NUMBER);
}

TEST_P(VersionResource, TextsNameTheVersionTheCommitAndTheContributors) {
  EXPECT_EQ(Text("FileVersion"), ZANDOREX_VERSION_STRING);
  EXPECT_EQ(Text("ProductVersion"), ZX_EXPECTED_PRODUCT_VERSION);
  EXPECT_EQ(Text("CompanyName"), "zandorEx contributors");
  EXPECT_EQ(Text("LegalCopyright"), "zandorEx contributors");
  EXPECT_EQ(Text("OriginalFilename"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, VersionResource, ::testing::Values("zandorEx.dll", "zandorex-tool.exe"));

}  // namespace
}  // namespace zx::test
