// The user's kernel store through the real shell folder: which levels are created, and Load.
#include <gtest/gtest.h>

#include <string>

#include "kernel_locations.h"
#include "kernel_settings.h"
#include "user_store.h"

namespace zx {
namespace {

std::string StoreNow() { return GetKernelStoreDirectory(kProductKey, kKernelFolderName); }

TEST(GetKernelStoreDirectory, CreatesOnlyTheKernelFolder) {
  test::ClearedUserStore cleared;
  const std::string product = test::UserVendorFolder() + "VELTRA\\";
  ASSERT_TRUE(test::MakeDirectories(product));
  const std::string store = StoreNow();
  EXPECT_EQ(store, test::UserKernelStore());
  EXPECT_EQ(store, product + "ZandorKernel\\");
  EXPECT_TRUE(test::FolderExists(store));

  // A second call leaves the existing folder and its contents alone.
  ASSERT_TRUE(test::WriteFileBytes(store + "kernel.ini", "[kernel]\r\nstrategy=1\r\n"));
  EXPECT_EQ(StoreNow(), store);
  EXPECT_EQ(test::ProfileValue(store + "kernel.ini", "kernel", "strategy"), "1");
}

TEST(GetKernelStoreDirectory, MissingUpperLevelsAreNotCreated) {
  struct Row {
    int n;
    bool vendor;  // whether the vendor folder exists; the product folder never does
  };
  for (const Row r : {Row{1, false}, Row{2, true}}) {
    test::ClearedUserStore cleared;
    if (r.vendor) {
      ASSERT_TRUE(test::MakeDirectories(test::UserVendorFolder()));
    }
    EXPECT_EQ(StoreNow(), test::UserKernelStore()) << "row " << r.n;
    EXPECT_EQ(test::FolderExists(test::UserVendorFolder()), r.vendor) << "row " << r.n;
    EXPECT_FALSE(test::FolderExists(test::UserVendorFolder() + "VELTRA\\")) << "row " << r.n;

    // Reading the settings then finds no file and creates nothing.
    KernelSettings s;
    s.Load();
    EXPECT_EQ(s.path(), test::UserKernelStore() + "kernel.ini") << "row " << r.n;
    EXPECT_TRUE(s.values().empty()) << "row " << r.n;
    EXPECT_FALSE(test::FolderExists(test::UserVendorFolder() + "VELTRA\\")) << "row " << r.n;
  }
}

TEST(KernelSettingsLoad, ReadsKernelIniOfTheUserStore) {
  test::ClearedUserStore cleared;
  ASSERT_TRUE(test::MakeDirectories(test::UserKernelStore()));
  const std::string ini = test::UserKernelStore() + "kernel.ini";
  ASSERT_TRUE(test::WriteFileBytes(ini, "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n"));
  KernelSettings s;
  s.Load();
  EXPECT_EQ(s.path(), ini);
  EXPECT_EQ(s.GetInt("kernel", "strategy"), 1);
  EXPECT_EQ(s.GetInt("kernel", "version"), 123);
  EXPECT_EQ(s.GetInt("kernel", "origin_version"), 33);
}

}  // namespace
}  // namespace zx
