// A kernel that exports only a few entries: those forward, the rest give neutral values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "api_host.h"
#include "export_table.h"
#include "user_store.h"

namespace zx::test {
namespace {

TEST(PartialKernel, PresentEntriesForwardAndMissingOnesAreNeutral) {
  ClearUserStore();
  ApiHost host;
  ASSERT_TRUE(host.Load());
  ASSERT_NE(host.kernel(), nullptr);
  ASSERT_STREQ(host.Fake<fake::VariantFn>("FakeKernel_Variant")(), "partial");
  const std::set<std::string_view> present = {"ZDP2P_GetVersionNum", "ZDP2P_Init", "ZDP2P_NewTask",
                                              "ZDP2P_SetConfig", "ZDP2P_IsInit", "GetPeerServerUin"};
  // Zero words suit the exports that read a pointer. They also trip GetTaskLocalUrl's own check,
  // which still agrees with its row because that entry is missing here.
  const std::uint32_t args[7] = {};
  for (const ExportRow& row : kExports) {
    host.ResetKernel();
    const void* fn = host.Export(std::string(row.name).c_str());
    const WordCall call = CallWords(fn, args, std::uint32_t(row.words));
    // Looked up by the kernel's name, not the export's, since the two can differ:
    // ZDP2P_RemoveOfflineCache goes to ZDP2P_DeleteOfflineCache.
    const bool forwarded = present.count(row.entry) != 0;
    EXPECT_EQ(host.Count(nullptr), forwarded ? 1 : 0) << row.name;
    EXPECT_EQ(call.removed, 4u * row.words) << row.name;
    if (row.result == ExportResult::None) continue;
    if (forwarded) {
      EXPECT_NE(std::int32_t(call.eax), row.neutral) << row.name;
    } else {
      EXPECT_EQ(std::int32_t(call.eax), row.neutral) << row.name;
      // A wide result spans edx:eax, so a neutral zero needs the upper word cleared too; checking
      // eax alone would miss leftover bits.
      if (row.result == ExportResult::Wide) {
        EXPECT_EQ(call.edx, 0u) << row.name;
      }
    }
  }
  host.Unload();
}

}  // namespace
}  // namespace zx::test
