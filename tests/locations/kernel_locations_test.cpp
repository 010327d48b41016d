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

TEST(DefaultKernelPathFromFolder, AppendsTheSuffixWhole) {
  struct Row {
    int n;
    std::string folder;
    std::string path;
  };
  const Row rows[] = {
      {1, "D:\\Apps\\Host", "D:\\Apps\\Host\\zandor.dll"},
      // A drive root keeps its backslash, so the suffix doubles it; the loader accepts that.
      {2, "C:\\", "C:\\\\zandor.dll"},
      // No executable folder at all names no file, never the root of the current drive.
      {3, "", ""},
      // Never cut: a cut suffix names another file, which the loader would look for.
      {4, std::string(250, 'x'), std::string(250, 'x') + "\\zandor.dll"},
      {5, std::string(300, 'x'), std::string(300, 'x') + "\\zandor.dll"},
  };
  for (const Row& r : rows) EXPECT_EQ(DefaultKernelPathFromFolder(r.folder), r.path) << "row " << r.n;
}

// The executable's folder by characters: in 932 the second byte of 表 is 0x5C and separates nothing.
TEST(ExecutableFolder, RemovesTheLastElementByCharacters) {
  struct Row {
    int n;
    LeadByteRule lead;
    std::string exe, folder;
  };
  const Row rows[] = {
      {1, NoLeadByte, "D:\\Apps\\Host\\host.exe", "D:\\Apps\\Host"},
      {2, NoLeadByte, "C:\\host.exe", "C:\\"},
      {3, NoLeadByte, "\\host.exe", "\\"},
      {4, NoLeadByte, "\\\\server\\share\\host.exe", "\\\\server\\share"},
      {5, NoLeadByte, "host.exe", ""},
      {6, NoLeadByte, "", ""},
      {7, Cp932LeadByte, "C:\\\x95\x5C\\host.exe", "C:\\\x95\x5C"},
      {8, Cp932LeadByte, "C:\\a\x95\x5Chost.exe", "C:\\"},
      {9, NoLeadByte, "C:\\a\x95\x5Chost.exe", "C:\\a\x95"},
  };
  for (const Row& r : rows) EXPECT_EQ(ExecutableFolder(r.exe, r.lead), r.folder) << "row " << r.n;
}

// The loader's limit counts UTF-16 characters: a two-byte character of 932 is one.
TEST(LoaderTakesPath, CountsCharactersNotBytes) {
  const AnsiCodePage ascii{};
  EXPECT_TRUE(LoaderTakesPath(std::string(kLoaderPathMaxChars, 'x'), ascii));
  EXPECT_FALSE(LoaderTakesPath(std::string(kLoaderPathMaxChars + 1, 'x'), ascii));
  EXPECT_TRUE(LoaderTakesPath("", ascii));
  const AnsiCodePage japanese{932, Cp932LeadByte};
  std::string wide;  // 表 in 932, 2 bytes each: 518 bytes, 259 characters
  for (std::size_t i = 0; i < kLoaderPathMaxChars; ++i) wide += "\x95\x5C";
  EXPECT_TRUE(LoaderTakesPath(wide, japanese));
  EXPECT_FALSE(LoaderTakesPath(wide + "x", japanese));
}

}  // namespace
}  // namespace zx
