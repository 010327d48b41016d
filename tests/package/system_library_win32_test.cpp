// Libraries of the system come from the system folder alone, also where Windows 7 lacks the search
// flag that says so.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "system_library_win32.h"

namespace zx {
namespace {

std::string ModulePath(HMODULE module) {
  char path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
  return std::string(path, length);
}

std::string SystemPath(const char* name) {
  char folder[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder, length) + "\\" + name;
}

std::string ExeFolder() {
  const std::string exe = ModulePath(nullptr);
  return exe.substr(0, exe.rfind('\\') + 1);
}

// LOAD_WITH_ALTERED_SEARCH_PATH beside a search flag is refused as a bad parameter by every
// Windows, as the search flag alone is by Windows 7 without its update: the fallback's way in.
struct FlagsCase {
  const char* what;
  DWORD flags;
};
constexpr FlagsCase kFlagsCases[] = {
    {"the search flag", LOAD_LIBRARY_SEARCH_SYSTEM32},
    {"flags refused as a bad parameter", LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_WITH_ALTERED_SEARCH_PATH},
};

TEST(SystemLibrary, LoadsTheSystemFoldersCopyWithOrWithoutTheSearchFlag) {
  for (const FlagsCase& c : kFlagsCases) {
    SCOPED_TRACE(c.what);
    HMODULE module = LoadSystemLibrary("bcrypt.dll", c.flags);
    ASSERT_NE(module, nullptr) << GetLastError();
    EXPECT_EQ(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, ModulePath(module).c_str(), -1,
                             SystemPath("bcrypt.dll").c_str(), -1),
              CSTR_EQUAL)
        << ModulePath(module);
    FreeLibrary(module);
  }
}

// A library that lies only beside the program is never the one loaded, either way.
TEST(SystemLibrary, NeverLoadsACopyBesideTheProgram) {
  const std::string beside = ExeFolder() + "zx_only_beside.dll";
  ASSERT_NE(GetFileAttributesA(beside.c_str()), INVALID_FILE_ATTRIBUTES) << beside;
  for (const FlagsCase& c : kFlagsCases) {
    SCOPED_TRACE(c.what);
    HMODULE module = LoadSystemLibrary("zx_only_beside.dll", c.flags);
    EXPECT_EQ(module, nullptr) << ModulePath(module);
    if (module != nullptr) FreeLibrary(module);
  }
}

}  // namespace
}  // namespace zx
