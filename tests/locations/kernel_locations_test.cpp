/*
 * Checks, by exact string, how the kernel's paths are built from an app-data folder, a store
 * folder and a host folder. The store and package folders end in a backslash, so a file name is
 * appended to them directly. The tables press on the length limits, where the two builders differ:
 * an over-long app-data folder gives an empty store, but an over-long default path is cut.
 */
#include <gtest/gtest.h>

#include <string>

#include "kernel_locations.h"

namespace zx {
namespace {

std::string Store(const std::string& appData) {
  return StoreDirectoryFromAppData(appData, kProductKey, kKernelFolderName, NoLeadByte);
}

TEST(StoreDirectoryFromAppData, FormsTheStoreBelowTheAppDataFolder) {
  struct Row {
    int n;
    std::string appData;
    std::string store;
  };
  // The limit applies to the folder as given, before a separator is added: 258 characters pass
  // although the added backslash makes 259, while 258 plus a backslash of their own are 259 and
  // give an empty store.
  const std::string at258(258, 'a');
  const Row rows[] = {
      {1, "D:\\Profile\\Roaming", "D:\\Profile\\Roaming\\Velmora\\VELTRA\\ZandorKernel\\"},
      {2, "E:\\", "E:\\Velmora\\VELTRA\\ZandorKernel\\"},
      {3, at258, at258 + "\\Velmora\\VELTRA\\ZandorKernel\\"},
      {4, std::string(257, 'b') + "\\", std::string(257, 'b') + "\\Velmora\\VELTRA\\ZandorKernel\\"},
      {5, std::string(259, 'a'), ""},
      {6, std::string(258, 'a') + "\\", ""},
      {7, "", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Store(r.appData), r.store) << "row " << r.n;
}

TEST(StoreDirectoryFromAppData, SettingsFileSitsInTheStore) {
  EXPECT_EQ(Store("D:\\Profile\\Roaming") + kSettingsFileName,
            "D:\\Profile\\Roaming\\Velmora\\VELTRA\\ZandorKernel\\kernel.ini");
}

TEST(PackageFolder, AppendsUnsignedDecimalAndBackslash) {
  struct Row {
    int n;
    std::uint32_t version;
    const char* folder;
  };
  const Row rows[] = {
      {1, 0, "S\\0\\"},
      {2, 123, "S\\123\\"},
      {3, 4294967295u, "S\\4294967295\\"},
  };
  for (const Row& r : rows) EXPECT_EQ(PackageFolder("S\\", r.version), r.folder) << "row " << r.n;
  // An empty store leaves a relative folder: the reason callers must not use one.
  EXPECT_EQ(PackageFolder("", 7) + kKernelFileName, "7\\zandor.dll");
}

TEST(DefaultKernelPathFromFolder, AppendsTheSuffixWithinTheLoaderLimit) {
  struct Row {
    int n;
    std::string folder;
    std::string path;
  };
  const Row rows[] = {
      {1, "D:\\Apps\\Host", "D:\\Apps\\Host\\zandor.dll"},
      // A drive root keeps its backslash, so the suffix doubles it; the loader accepts that.
      {2, "C:\\", "C:\\\\zandor.dll"},
      // No executable path at all: the root of the current drive.
      {3, "", "\\zandor.dll"},
      {4, std::string(249, 'x'), std::string(249, 'x') + "\\zandor.dll"},
      {5, std::string(250, 'x'), std::string(250, 'x') + "\\zandor.dl"},
      {6, std::string(259, 'x'), std::string(259, 'x') + "\\"},
  };
  // The suffix has 11 characters, so 249 + 11 = 260 fits whole, 250 loses the last letter and 259
  // keeps just the backslash.
  for (const Row& r : rows) {
    const std::string path = DefaultKernelPathFromFolder(r.folder);
    EXPECT_EQ(path, r.path) << "row " << r.n;
    EXPECT_LE(path.size(), kModulePathChars) << "row " << r.n;
  }
}

}  // namespace
}  // namespace zx
