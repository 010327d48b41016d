// The test host loading zandorEx.dll with the installed kernel beside it and packages in the user's
// kernel store: which copy was bound, and what kernel.ini holds afterwards.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "api_host.h"
#include "host_process.h"
#include "package_builder.h"
#include "user_store.h"

namespace zx::test {
namespace {

enum class Package { None, Valid, Damaged };

TEST(EndToEnd, HostBindsTheCopyTheSettingsAndPackageAllow) {
  struct Row {
    Package package;
    std::int32_t strategy, flag, origin;
    const char* variant;  // the copy that was bound
    bool updated;
    const char* strategyAfter;
  } rows[] = {
      /* 1 */ {Package::None, -1, 0, 0, "1.2.33.229", false, ""},  // no kernel.ini at all
      /* 2 */ {Package::Valid, 1, 0, 33, "1.2.34.0", true, "1"},
      /* 3 */ {Package::Valid, 1, 1, 33, "1.2.33.229", false, "0"},
      /* 4 */ {Package::Valid, 1, 2, 33, "1.2.33.229", false, "1"},
      /* 5 */ {Package::Valid, 0, 0, 33, "1.2.33.229", false, "0"},
      /* 6 */ {Package::Valid, 1, 0, 34, "1.2.33.229", false, "0"},
      /* 7 */ {Package::Damaged, 1, 0, 33, "1.2.33.229", false, "0"},
      /* 8 */ {Package::None, 1, 0, 33, "1.2.33.229", false, "0"},
  };
  constexpr std::uint32_t kVersion = 123;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    ClearUserStore();
    if (row.strategy >= 0) {
      ASSERT_TRUE(WriteUserSettings(row.strategy, kVersion, row.flag, row.origin));
    }
    if (row.package != Package::None) {
      ASSERT_TRUE(WriteUserPackage(kVersion, {{FixturePath("fake_kernel_34.dll"), "zandor.dll"}}));
    }
    if (row.package == Package::Damaged) {
      const std::string path = UserPackageFolder(kVersion) + "zandor.dll";
      std::vector<std::uint8_t> bytes = ReadFileBytes(path);
      ASSERT_FALSE(bytes.empty());
      bytes.back() ^= 0x01;  // same size and version resource, other content
      ASSERT_TRUE(WriteFileBytes(path, bytes));
    }
    const std::string output = RunHost();
    EXPECT_EQ(OutputLine(output, "kernel variant: "), row.variant) << output;
    const std::string bound = OutputLine(output, "kernel: ");
    if (row.updated) {
      EXPECT_EQ(bound, UserPackageFolder(kVersion) + "zandor.dll");
    } else {
      EXPECT_EQ(bound, ExeFolder() + "zandor.dll");
    }
    EXPECT_EQ(ReadStrategyText(), row.strategyAfter);
  }
  ClearUserStore();
}

// A manifest that ends inside its entry list makes the reader throw while the DLL binds. A player may
// already have a shared GCC runtime loaded for other plugins; the DLL's own statically linked
// unwinder must still find its frames, or the throw would end the player instead of falling back.
TEST(EndToEnd, ShortManifestFallsBackWithASharedGccRuntimeInTheHost) {
  constexpr std::uint32_t kVersion = 123;
  ClearUserStore();
  ASSERT_TRUE(WriteUserPackage(kVersion, {{FixturePath("fake_kernel_34.dll"), "zandor.dll"}}));
  const std::string folder = UserPackageFolder(kVersion);
  std::vector<std::uint8_t> payload = WriteManifestPayload(MakeManifest(kVersion, {EntryForFile(folder, "zandor.dll")}));
  payload.resize(payload.size() - 5);  // into the last field of the only entry
  ASSERT_TRUE(WriteManifestBytes(folder, payload, kVersion));

  for (const char* preload : {"", ZX_SHARED_GCC_RUNTIME}) {
    SCOPED_TRACE(*preload ? preload : "no module preloaded");
    ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, 33));  // each fallback writes strategy=0
    const std::string output = RunHost(preload);
    if (*preload) {
      EXPECT_NE(output.find(std::string("preloaded ") + preload + ": yes"), std::string::npos) << output;
    }
    EXPECT_EQ(OutputLine(output, "kernel: "), ExeFolder() + "zandor.dll") << output;
    EXPECT_EQ(OutputLine(output, "host: "), "done") << output;
    EXPECT_EQ(ReadStrategyText(), "0");
  }
  ClearUserStore();
}

}  // namespace
}  // namespace zx::test
