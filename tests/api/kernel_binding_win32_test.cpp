// Binding and unbinding on their own, outside a loaded zandorEx.dll: the table they leave behind,
// a second bind that loads nothing, and a kernel file that is not there.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "host_process.h"
#include "kernel_binding.h"
#include "package_builder.h"
#include "user_store.h"

namespace zx {
namespace {

class KernelBinding : public ::testing::Test {
 protected:
  // The installed kernel beside this test, where the binding finds it without a store.
  const std::string kernelPath = test::ExeFolder() + "zandor.dll";

  void SetUp() override { test::ClearUserStore(); }
  void TearDown() override {
    UnbindKernel();
    test::ClearUserStore();
  }

  bool KernelLoaded() const { return GetModuleHandleA(kernelPath.c_str()) != nullptr; }
};

TEST_F(KernelBinding, BindsEveryEntryAndUnbindClearsThemAll) {
  ASSERT_EQ(BindKernel(), 1);
  const HMODULE kernel = GetModuleHandleA(kernelPath.c_str());
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(gKernelEntries.module, static_cast<void*>(kernel));
  for (std::size_t i = 0; i < kKernelEntryCount; ++i) {
    EXPECT_EQ(gKernelEntries.slots[i], reinterpret_cast<void*>(GetProcAddress(kernel, kKernelEntries[i].name)))
        << kKernelEntries[i].name;
    EXPECT_NE(gKernelEntries.slots[i], nullptr) << kKernelEntries[i].name;
  }

  UnbindKernel();
  EXPECT_EQ(gKernelEntries.module, nullptr);
  for (void* slot : gKernelEntries.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_FALSE(KernelLoaded());

  UnbindKernel();  // unbound stays unbound
  EXPECT_EQ(gKernelEntries.module, nullptr);
}

TEST_F(KernelBinding, SecondBindLoadsNothing) {
  ASSERT_EQ(BindKernel(), 1);
  void* const first = gKernelEntries.module;
  EXPECT_EQ(BindKernel(), 1);
  EXPECT_EQ(gKernelEntries.module, first);
  // One release undoes the one load: had the second bind loaded again, the kernel would stay.
  UnbindKernel();
  EXPECT_FALSE(KernelLoaded());
}

TEST_F(KernelBinding, MissingKernelLeavesEverySlotNull) {
  const std::string aside = kernelPath + ".aside";
  ASSERT_TRUE(MoveFileA(kernelPath.c_str(), aside.c_str()));
  const std::int32_t bound = BindKernel();
  MoveFileA(aside.c_str(), kernelPath.c_str());
  EXPECT_EQ(bound, 0);
  EXPECT_EQ(gKernelEntries.module, nullptr);
  for (void* slot : gKernelEntries.slots) EXPECT_EQ(slot, nullptr);
}

// The package is held only while it is checked and loaded: afterwards an updater may replace it.
TEST_F(KernelBinding, TheBoundPackageIsNotHeldOnceLoaded) {
  constexpr std::uint32_t kVersion = 123;
  const std::string update = test::FixturePath("fake_kernel_34.dll");
  ASSERT_TRUE(test::WriteUserSettings(1, kVersion, 0, 33));
  ASSERT_TRUE(test::WriteUserPackage(kVersion, {{update, "zandor.dll"}, {update, "helper.dll"}}));
  const std::string folder = test::UserPackageFolder(kVersion);

  ASSERT_EQ(BindKernel(), 1);
  EXPECT_EQ(gKernelEntries.module, static_cast<void*>(GetModuleHandleA((folder + "zandor.dll").c_str())));
  const std::string spare = folder + "helper.new";
  ASSERT_TRUE(CopyFileA(update.c_str(), spare.c_str(), FALSE));
  EXPECT_TRUE(MoveFileExA(spare.c_str(), (folder + "helper.dll").c_str(), MOVEFILE_REPLACE_EXISTING))
      << GetLastError();
  EXPECT_EQ(test::ReadStrategyText(), "1");
}

}  // namespace
}  // namespace zx
