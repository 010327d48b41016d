// The lock's promises on zandorEx.dll bound to the test kernel: while one thread is inside the kernel
// every export waits and none is lost, and only GetTaskLocalUrl's own check answers without waiting.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api_host.h"
#include "bounded_thread_win32.h"
#include "export_table.h"
#include "kernel_entries.h"
#include "user_store.h"
#include "unreadable_page_win32.h"

namespace zx::test {
namespace {

// One thread inside the kernel's ZDP2P_StartTask, and so holding the API lock, until released.
class KernelHolder {
 public:
  explicit KernelHolder(const ApiHost& host) {
    host.Fake<fake::ArmCallbackFn>("FakeKernel_ArmCallback")(&Hold, this);
    thread_ = std::make_unique<BoundedThread>([&host] { ZX_EXPORT(host, ZDP2P_StartTask)(1); });
    inside_ = WaitForSingleObject(entered_.get(), kHangLimitMs) == WAIT_OBJECT_0;
  }
  ~KernelHolder() { Release(); }
  KernelHolder(const KernelHolder&) = delete;
  KernelHolder& operator=(const KernelHolder&) = delete;

  bool inside() const { return inside_; }
  void Release() {
    SetEvent(release_.get());
    thread_.reset();
  }

 private:
  static void WINAPI Hold(void* self) {
    auto* holder = static_cast<KernelHolder*>(self);
    SetEvent(holder->entered_.get());
    WaitForSingleObject(holder->release_.get(), kHangLimitMs);
  }

  const UniqueObject entered_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  const UniqueObject release_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
  std::unique_ptr<BoundedThread> thread_;
  bool inside_ = false;
};

// Whether thread is inside the system's own code (ntdll), as a thread waiting for a critical section
// is; read from where it stands while it is suspended for a moment.
bool InsideTheSystem(HANDLE thread) {
  if (SuspendThread(thread) == DWORD(-1)) return false;
  CONTEXT context{};
  context.ContextFlags = CONTEXT_CONTROL;
  const bool read = GetThreadContext(thread, &context) != FALSE;
  ResumeThread(thread);
  HMODULE module = nullptr;
  return read &&
         GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(std::uintptr_t(context.Eip)), &module) &&
         module == GetModuleHandleA("ntdll.dll");
}

class Lock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ClearUserStore();
    ASSERT_TRUE(host.Load());
    ASSERT_NE(host.kernel(), nullptr);
  }
  static void TearDownTestSuite() { host.Unload(); }
  void SetUp() override { host.ResetKernel(); }
  std::int32_t MaxThreadsInside() const { return host.Fake<fake::MaxThreadsInsideFn>("FakeKernel_MaxThreadsInside")(); }
  static ApiHost host;
};
ApiHost Lock::host;

TEST_F(Lock, EveryExportWaitsForTheThreadInsideTheKernelAndNoCallIsLost) {
  constexpr int kRounds = 20;  // after the release the callers also contend among themselves
  // Nonzero words, so GetTaskLocalUrl's own check does not answer; zero where an adapter reads a pointer.
  static const std::uint32_t kWords[7] = {1, 2, 3, 4, 5, 6, 7};
  static const std::uint32_t kZeros[7] = {};
  std::array<std::int32_t, kKernelEntryCount> expected{};
  std::atomic<int> started{0};
  std::vector<std::unique_ptr<BoundedThread>> callers;
  {
    KernelHolder holder(host);
    ASSERT_TRUE(holder.inside());
    ++expected[SlotIndex("ZDP2P_StartTask")];
    for (const ExportRow& row : kExports) {
      expected[SlotIndex(row.entry)] += kRounds;
      const void* fn = host.Export(std::string(row.name).c_str());
      ASSERT_NE(fn, nullptr) << row.name;
      callers.push_back(std::make_unique<BoundedThread>([&started, fn, row] {
        ++started;
        for (int r = 0; r < kRounds; ++r) CallWords(fn, row.plain ? kWords : kZeros, std::uint32_t(row.words));
      }));
    }
    const DWORD deadline = GetTickCount() + kHangLimitMs;
    while (started < int(kExports.size()) && GetTickCount() < deadline) Sleep(1);
    ASSERT_EQ(started, int(kExports.size()));
    // Every caller has gone on from its start to the export: each is then either waiting for the
    // lock (inside the system's code) or, where an export does not wait, inside the kernel. No
    // fixed time, which a loaded machine could outlast before a faulty export got there.
    const auto settled = [&] {
      if (host.Count(nullptr) != 1) return true;
      for (const auto& caller : callers) {
        if (!InsideTheSystem(caller->handle())) return false;
      }
      return true;
    };
    while (!settled() && GetTickCount() < deadline) Sleep(1);
    EXPECT_TRUE(settled()) << "a caller neither waited for the lock nor reached the kernel";
    EXPECT_EQ(host.Count(nullptr), 1) << "an export entered the kernel while another thread was inside it";
  }
  callers.clear();
  EXPECT_EQ(MaxThreadsInside(), 1);
  for (std::size_t slot = 0; slot < kKernelEntryCount; ++slot) {
    EXPECT_EQ(host.Count(kKernelEntries[slot].name), expected[slot]) << kKernelEntries[slot].name;
  }
}

TEST_F(Lock, GetTaskLocalUrlRefusesAZeroWordWithoutWaiting) {
  const auto getUrl = ZX_EXPORT(host, ZDP2P_GetTaskLocalUrl);
  KernelHolder holder(host);
  ASSERT_TRUE(holder.inside());
  std::int32_t results[2] = {};
  BoundedThread caller([&] {
    results[0] = getUrl(1, 0, 3, 4);
    results[1] = getUrl(1, 2, 0, 4);
  });
  EXPECT_TRUE(caller.EndsWithin(10000)) << "the check waited for the thread inside the kernel";
  holder.Release();
  EXPECT_TRUE(caller.EndsWithin(kHangLimitMs));
  EXPECT_EQ(results[0], -1);
  EXPECT_EQ(results[1], -1);
  EXPECT_EQ(host.Count("ZDP2P_GetTaskLocalUrl"), 0);
}

TEST_F(Lock, NewTaskWithANumberPassesItsTextOnUnread) {
  const UnreadablePage page;
  ASSERT_TRUE(page.Unreadable());
  EXPECT_EQ(ZX_EXPORT(host, ZDP2P_NewTask)(42, 2, page.text(), 4, 5, 6), fake::kDefaultResultBase + std::int32_t(SlotIndex("ZDP2P_NewTask")));
  const fake::Call seen = host.LastCall();
  EXPECT_STREQ(seen.text, "42");
  EXPECT_EQ(seen.args[2], std::uint32_t(reinterpret_cast<std::uintptr_t>(page.text())));
}

}  // namespace
}  // namespace zx::test
