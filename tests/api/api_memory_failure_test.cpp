// zandorEx.dll built with an allocator that refuses on request: an export whose text cannot be made
// gives its neutral value without calling the kernel, and a binding that runs out of memory leaves
// the module loaded, unbound and its lock free.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "api_host.h"
#include "bounded_thread_win32.h"
#include "user_store.h"

namespace zx::test {
namespace {

using RefuseAllocationsFn = std::int32_t(__cdecl*)(std::int32_t refuse);
constexpr char kRefuseAtLoad[] = "ZX_TEST_REFUSE_ALLOCATIONS";  // read by the test module's allocator

RefuseAllocationsFn RefuseAllocations(const ApiHost& host) {
  return host.Get<RefuseAllocationsFn>("ZxTest_RefuseAllocations");
}

class RefusedMemory : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearUserStore();
    ASSERT_TRUE(host.Load());
    ASSERT_NE(host.kernel(), nullptr);
    ASSERT_NE(RefuseAllocations(host), nullptr);
  }
  static void TearDownTestSuite() { host.Unload(); }
  static ApiHost host;
};
ApiHost RefusedMemory::host;

TEST_F(RefusedMemory, AnExportWhoseTextCannotBeMadeGivesItsNeutralValue) {
  const std::string longName(40, 'n');  // too long to be kept without an allocation
  const std::string url = "/media/" + longName + ".mp4";
  InitInfo info{};
  info.StructSize = sizeof info;
  constexpr std::int32_t kNoResult = 0;  // what the row of an export without a result gives
  struct Row {
    const char* entry;
    std::int32_t neutral;
    std::function<std::int32_t()> call;
  } rows[] = {
      /* 1 */ {"ZDP2P_Init", 0, [&] { return ZX_EXPORT(host, ZDP2P_Init)(&info); }},
      /* 2 */ {"ZDP2P_NewTask", -1, [&] { return ZX_EXPORT(host, ZDP2P_NewTask)(0, 2, url.c_str(), 4, 5, 6); }},
      /* 3 */ {"ZDP2P_NewTask", -1, [&] {
                return ZX_EXPORT(host, ZDP2P_NewTask)(std::numeric_limits<std::int64_t>::min(), 2, nullptr, 4, 5, 6);
              }},
      /* 4 */ {"ZDP2P_DeleteOfflineCache", kNoResult, [&] {
                ZX_EXPORT(host, ZDP2P_RemoveOfflineCache)(longName.c_str(), "mp4", 3);
                return kNoResult;
              }},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    host.ResetKernel();
    RefuseAllocations(host)(1);
    const std::int32_t result = row.call();
    EXPECT_GT(RefuseAllocations(host)(0), 0) << "the call needed no memory";
    EXPECT_EQ(result, row.neutral);
    EXPECT_EQ(host.Count(nullptr), 0);
    row.call();  // with memory again, the same call reaches the kernel
    EXPECT_EQ(host.Count(row.entry), 1);
  }
}

TEST(BindingOutOfMemory, LeavesTheModuleLoadedUnboundAndItsLockFree) {
  ClearUserStore();
  ApiHost host;
  SetEnvironmentVariableA(kRefuseAtLoad, "1");
  const bool loaded = host.Load();
  SetEnvironmentVariableA(kRefuseAtLoad, nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_GT(RefuseAllocations(host)(0), 0) << "binding needed no memory";
  EXPECT_EQ(host.kernel(), nullptr);
  // The attaching thread would pass a lock it kept; another thread would wait for it.
  std::int32_t version = -2, task = 0;
  BoundedThread other([&] {
    version = ZX_EXPORT(host, ZDP2P_GetVersionNum)();
    task = ZX_EXPORT(host, ZDP2P_NewTask)(42, 0, nullptr, 0, 0, 0);
  });
  EXPECT_TRUE(other.EndsWithin(10000)) << "the lock stayed held after the binding failed";
  EXPECT_TRUE(other.EndsWithin(kHangLimitMs));
  EXPECT_EQ(version, 0);
  EXPECT_EQ(task, -1);
  host.Unload();
}

}  // namespace
}  // namespace zx::test
