// zandorEx.dll with no kernel file beside the host: it loads, and every export gives its neutral value.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "api_host.h"
#include "export_table.h"
#include "user_store.h"

namespace zx::test {
namespace {

// One loaded module serves the whole suite. The user store is cleared before the load because a
// package left there could supply a kernel, and the null check confirms that the neutral values
// below come from an unbound module.
class Unbound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearUserStore();
    ASSERT_TRUE(host.Load());
    ASSERT_EQ(host.kernel(), nullptr);
  }
  static void TearDownTestSuite() { host.Unload(); }
  static ApiHost host;
};
ApiHost Unbound::host;

TEST_F(Unbound, EveryExportGivesItsNeutralValueAndRemovesItsWords) {
  // Nonzero words, so GetTaskLocalUrl's own check does not answer; zero where an adapter reads a pointer.
  const std::uint32_t words[7] = {1, 2, 3, 4, 5, 6, 7};
  const std::uint32_t zeros[7] = {};
  for (std::size_t i = 0; i < kExports.size(); ++i) {
    const ExportRow& row = kExports[i];
    const std::uint32_t* args = row.plain ? words : zeros;
    const void* fn = host.Export(std::string(row.name).c_str());
    ASSERT_NE(fn, nullptr) << row.name;
    const WordCall call = CallWords(fn, args, std::uint32_t(row.words));
    // The callee removes its own arguments, four bytes a word, so a seven-word export such as
    // ZDP2P_NewTask must remove 28. A wrong count would leave the caller's stack shifted.
    EXPECT_EQ(call.removed, 4u * row.words) << "row " << i + 1 << " " << row.name;
    if (row.result == ExportResult::Word) {
      EXPECT_EQ(std::int32_t(call.eax), row.neutral) << row.name;
    } else if (row.result == ExportResult::Wide) {
      // Widened before the shift, because shifting a 32-bit value by 32 is undefined. The shift
      // binds tighter than the bar, so this rebuilds edx:eax.
      EXPECT_EQ(std::uint64_t(call.edx) << 32 | call.eax, 0u) << row.name;
    }
  }
}

TEST_F(Unbound, TypedCallsThroughTheHeaderGiveNeutralValues) {
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_GetVersionNum)(), 0);
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_NewTask)(42, 0, "/a/b.mp4", 0, 0, 0), -1);
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_IsInit)(), -11111);
  EXPECT_EQ(ZX_EXPORT(host, GetPeerServerUin)(), 0);
  InitInfo info{};
  info.StructSize = sizeof info;
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_Init)(&info), 0);
  ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)(nullptr, nullptr, 0);  // texts are not read without a kernel
  ZX_EXPORT(host, ZDP2P_SetUserData)(nullptr, 0);
}

TEST_F(Unbound, ExportDirectoryNamesThePlainNames) {
  // A module handle is the address where the image is mapped, so each relative address in the
  // headers becomes a pointer by adding base, with no file offsets to convert.
  const auto* base = reinterpret_cast<const std::uint8_t*>(host.api());
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
  EXPECT_STREQ(reinterpret_cast<const char*>(base + exports->Name), "zandorEx.dll");
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  std::set<std::string> actual;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) actual.insert(reinterpret_cast<const char*>(base + names[i]));
  std::set<std::string> expected;
  for (const ExportRow& row : kExports) expected.insert(std::string(row.name));
  EXPECT_EQ(actual, expected);
  // Counts the address table, which also holds exports that have only an ordinal; the comparison
  // of names above cannot see those.
  EXPECT_EQ(exports->NumberOfFunctions, kExports.size());
}

TEST_F(Unbound, VersionResourceCarriesTheProjectVersion) {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(host.api(), path, MAX_PATH);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  ASSERT_GT(size, 0u);
  std::vector<char> data(size);
  ASSERT_TRUE(GetFileVersionInfoA(path, 0, size, data.data()));
  // VerQueryValueA hands back pointers into data, so fixed and name are valid only while that
  // buffer lives.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  // Each DWORD packs two parts of the version, the first in the high 16 bits: 1.2 would give
  // 0x00010002.
  EXPECT_EQ(fixed->dwFileVersionMS, DWORD(ZX_VERSION_MAJOR) << 16 | ZX_VERSION_MINOR);
  EXPECT_EQ(fixed->dwFileVersionLS, DWORD(ZX_VERSION_PATCH) << 16 | ZX_VERSION_BUILD);
  char* name = nullptr;
  ASSERT_TRUE(VerQueryValueA(data.data(), "\\StringFileInfo\\040904b0\\OriginalFilename",
                             reinterpret_cast<void**>(&name), &length));
  EXPECT_STREQ(name, "zandorEx.dll");
}

}  // namespace
}  // namespace zx::test
