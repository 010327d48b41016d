// zandorEx.dll with no kernel: the texts an export reads only for a kernel are not read at all, so
// they may point at memory that faults on any access.
#include <gtest/gtest.h>

#include "api_host.h"
#include "user_store.h"
#include "unreadable_page_win32.h"

namespace zx::test {
namespace {

TEST(Unread, TextsReadOnlyForAKernelAreNotReadWithoutOne) {
  ClearUserStore();
  ApiHost host;
  ASSERT_TRUE(host.Load());
  ASSERT_EQ(host.kernel(), nullptr);
  const UnreadablePage page;
  ASSERT_TRUE(page.Unreadable());
  const char* const unreadable = page.text();

  ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)(unreadable, unreadable, 3);
  ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)("name", unreadable, 3);
  ZX_EXPORT(host, ZDP2P_SetUserData)(unreadable, 2);
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_Init)(reinterpret_cast<const InitInfo*>(unreadable)), 0);
  // A nonzero number is the key, whether a kernel is bound or not: the text is never looked at.
  const std::int64_t numbers[] = {/* 1 */ 42, /* 2 */ -1, /* 3 */ std::int64_t(1) << 32};
  for (const std::int64_t number : numbers) {
    EXPECT_EQ(ZX_EXPORT(host, ZDP2P_NewTask)(number, 0, unreadable, 0, 0, 0), -1) << number;
  }
  host.Unload();
}

}  // namespace
}  // namespace zx::test
