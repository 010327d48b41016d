// A host linked against the import library: its compiler's decorated names bind to the DLL's plain
// exports, and each call leaves the stack as the caller expects.
#include <gtest/gtest.h>

#include "api_host.h"
#include "zandorEx.h"

namespace zx::test {
namespace {

TEST(ImportLibrary, DecoratedCallsReachThePlainExports) {
  ASSERT_NE(GetModuleHandleA("zandorEx.dll"), nullptr);
  ApiHost host;
  ASSERT_TRUE(host.Load());  // the loaded module again, for the kernel's own exports
  ASSERT_NE(host.kernel(), nullptr);
  host.ResetKernel();
  EXPECT_EQ(ZDP2P_GetVersionNum(), fake::kDefaultResultBase);
  EXPECT_EQ(ZDP2P_NewTask(42, 2, "/a/b.mp4", 4, 5, 6), fake::kDefaultResultBase + 7);
  EXPECT_STREQ(host.LastCall().text, "42");
  ZDP2P_RemoveOfflineCache("abc", "mp4", 3);
  EXPECT_STREQ(host.LastCall().text, "abc.mp4");
  host.SetResult("GetPeerServerUin", -2);
  EXPECT_EQ(GetPeerServerUin(), -2);
  EXPECT_EQ(host.Count(nullptr), 4);
  host.Unload();
}

}  // namespace
}  // namespace zx::test
