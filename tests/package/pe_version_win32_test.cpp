// The portable reader against the Windows version functions, on every DLL of the system folder,
// every test binary, and the synthetic images: the same four parts, or both fail.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "byte_order.h"
#include "package_builder.h"
#include "pe_image.h"
#include "pe_version.h"
#include "win32_handles.h"

namespace zx {
namespace {

bool WindowsFileVersion(const std::string& path, FileVersion& v) {
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), nullptr);
  if (size == 0) return false;
  std::vector<std::uint8_t> block(size);
  if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data())) return false;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  v = {HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
       LOWORD(fixed->dwFileVersionLS)};
  return true;
}

// 16-bit (NE) modules also carry version resources that Windows reads; they are no kernel files and
// the portable reader reads PE files only, so they are left out of the comparison.
bool IsPeFile(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
  const std::size_t pe = load32_le(bytes.data() + 0x3C);
  return pe <= bytes.size() - 4 && load32_le(bytes.data() + pe) == 0x00004550;
}

// Compares every file matching pattern in folder (which ends with a backslash); gives how many.
int CompareFolder(const std::string& folder, const char* pattern, int& withVersion) {
  WIN32_FIND_DATAA found;
  const UniqueFind search(FindFirstFileA((folder + pattern).c_str(), &found));
  if (!search) return 0;
  int compared = 0;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    const std::string path = folder + found.cFileName;
    FileVersion windows, portable;
    if (!IsPeFile(path)) {
      EXPECT_FALSE(ReadPeFileVersionFromFile(path, portable)) << path;
      continue;
    }
    const bool windowsOk = WindowsFileVersion(path, windows);
    const bool portableOk = ReadPeFileVersionFromFile(path, portable);
    ++compared;
    withVersion += windowsOk ? 1 : 0;
    EXPECT_EQ(portableOk, windowsOk) << path;
    if (windowsOk && portableOk) {
      EXPECT_EQ(portable.major, windows.major) << path;
      EXPECT_EQ(portable.minor, windows.minor) << path;
      EXPECT_EQ(portable.build, windows.build) << path;
      EXPECT_EQ(portable.revision, windows.revision) << path;
    }
  } while (FindNextFileA(search.get(), &found));
  return compared;
}

TEST(PeVersionDifferential, EverySystemDllAgreesWithTheVersionFunctions) {
  char system[MAX_PATH] = {};
  ASSERT_NE(GetSystemDirectoryA(system, MAX_PATH), 0u);
  int withVersion = 0;
  const int compared = CompareFolder(std::string(system) + "\\", "*.dll", withVersion);
  // A prefix without system DLLs, or one whose DLLs carry no version, would prove nothing.
  EXPECT_GT(compared, 100);
  EXPECT_GT(withVersion, 100);
}

TEST(PeVersionDifferential, FixturesAndSyntheticImagesAgree) {
  int withVersion = 0;
  const std::string fixtures = test::FixturePath("");
  EXPECT_GT(CompareFolder(fixtures, "*.dll", withVersion), 4);
  CompareFolder(fixtures, "*.exe", withVersion);

  const std::string folder = test::ScratchFolder("pe_differential");
  test::RemoveOnExit cleanup{folder};
  test::WriteFile(folder + "pe32.dll", test::MakePeImage({1, 2, 33, 229}).bytes);
  test::WriteFile(folder + "pe32plus.dll", test::MakePeImage({4, 5, 65535, 7}, true).bytes);
  test::WriteFile(folder + "none.dll", test::MakePeImage({1, 2, 3, 4}, false, false).bytes);
  int synthetic = 0;
  EXPECT_EQ(CompareFolder(folder, "*.dll", synthetic), 3);
  EXPECT_EQ(synthetic, 2);
}

}  // namespace
}  // namespace zx
