// Long folders through the real DLL: hosts in folders of 240 to 300 bytes and a long roaming
// folder, in the process's code page (CTest runs this once as it is and once under LANG=ja_JP, code
// page 932, where a folder of 300 bytes is 150 characters). A host binds its own kernel and the
// store's update, or, past what the loader takes, nothing from the store and nothing written; never
// the kernel of the folder above. Folders are made and named through the wide functions.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_process.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_manifest.h"
#include "package_verification.h"
#include "piped_process_win32.h"
#include "user_store.h"
#include "wide_files_win32.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
constexpr char kStoreTail[] = "Velmora\\VELTRA\\ZandorKernel\\";
constexpr char kSettings[] = "[player]\r\nvolume=7\r\n[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n";
// Of the kernel path the loader and the ANSI file functions take: MAX_PATH less the terminator.
constexpr std::size_t kLoaderChars = 259;
constexpr char kSuffix[] = "\\zandor.dll";

std::string Utf8(const std::string& ansi) {
  const std::wstring wide = Wide(ansi);
  std::string text(wide.size() * 3, '\0');
  text.resize(std::size_t(
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), int(text.size()), nullptr, nullptr)));
  return text;
}

std::string TempRoot() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "zxlp" + std::to_string(GetCurrentProcessId()) + "\\";
}

// folder (ending with a separator) with levels added until it is exactly bytes bytes long: 表
// (0x95 0x5C, whose second byte is that of '\') under 932, plain letters otherwise, in levels of
// kLevelChars characters, since a file system takes no longer name.
constexpr std::size_t kLevelChars = 40;
std::string FolderOfBytes(std::string folder, std::size_t bytes) {
  const bool dbcs = GetACP() == 932;
  std::size_t level = 0;
  while (folder.size() < bytes) {
    const std::size_t left = bytes - folder.size();
    if (level == kLevelChars && left > 1) {
      folder += '\\';
      level = 0;
    } else {
      folder += dbcs && left % 2 == 0 ? "\x95\x5C" : "h";
      ++level;
    }
  }
  return folder;
}

std::string Store(const std::string& appData) { return appData + "\\" + kStoreTail; }

// Package kVersion (kernel fake_kernel_34, verified against the installed 1.2.33) and kernel.ini.
void LayOutStore(const std::string& appData) {
  const std::string folder = Store(appData) + std::to_string(kVersion) + "\\";
  PackageManifest manifest = MakeManifest(kVersion, {PutFixture(folder, "fake_kernel_34.dll", "zandor.dll")});
  ASSERT_TRUE(PutFile(folder + kManifestFileName, SealManifest(WriteManifestPayload(manifest), kVersion)));
  ASSERT_TRUE(PutFile(Store(appData) + "kernel.ini", {kSettings, kSettings + sizeof kSettings - 1}));
}

class LongPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* expected = std::getenv("ZX_CODE_PAGE")) {
      ASSERT_EQ(std::to_string(GetACP()), expected);
    }
    RemoveTreeW(Wide(root_.substr(0, root_.size() - 1)));
    ClearUserStore();
  }
  void TearDown() override {
    RemoveTreeW(Wide(root_.substr(0, root_.size() - 1)));
    ClearUserStore();
  }
  const std::string root_ = TempRoot();
};

using HostFolders = LongPathTest;

// The host, the DLL and the installed kernel 1.2.33 in a folder of each length, the kernel 1.2.34 in
// the folder above: a host that took the folder above would bind that one or, reading its version,
// switch the update off for every host of the user.
TEST_F(HostFolders, TheHostsOwnKernelAndTheStoreOrNothingFromTheStoreNeverTheFolderAbove) {
  const std::string above = root_ + "above\\";
  ASSERT_TRUE(MakeFolders(Wide(above)));
  PutFixture(above, "fake_kernel_34.dll", "zandor.dll");
  const std::string appData = UserAppDataFolder();
  const std::string update = Store(appData) + std::to_string(kVersion) + kSuffix;
  // Wine runs a program only from a path of at most MAX_PATH characters, so the ASCII folders stop
  // at 253 bytes (with "\\h.exe", 259); under 932 a folder of 300 bytes is far shorter than that.
  const std::vector<std::size_t> lengths =
      GetACP() == 932 ? std::vector<std::size_t>{240, 260, 280, 300} : std::vector<std::size_t>{240, 248, 249, 250, 253};
  for (const std::size_t bytes : lengths) {
    const std::string folder = FolderOfBytes(above, bytes);
    const std::size_t chars = Wide(folder).size();
    SCOPED_TRACE("host folder of " + std::to_string(bytes) + " bytes, " + std::to_string(chars) + " characters");
    const bool loaderTakes = chars + sizeof kSuffix - 1 <= kLoaderChars;
    ClearUserStore();
    LayOutStore(appData);
    ASSERT_TRUE(MakeFolders(Wide(folder)));
    // Every level above has a kernel of its own: a cut path names one of them.
    for (std::size_t at = above.size(); (at = folder.find('\\', at)) != std::string::npos; ++at) {
      if (folder[at - 1] == '\x95') continue;  // the second byte of 表, no separator
      PutFixture(folder.substr(0, at + 1), "fake_kernel_34.dll", "zandor.dll");
    }
    const std::wstring wideFolder = Wide(folder) + L"\\";
    // A short name for the host: Wine starts no program whose own path is longer than MAX_PATH.
    ASSERT_TRUE(CopyFileW(Wide(ExeFolder() + "long_path_host.exe").c_str(), (wideFolder + L"h.exe").c_str(), FALSE));
    for (const char* file : {"zandorEx.dll", "zandor.dll"}) {
      ASSERT_TRUE(CopyFileW(Wide(ExeFolder() + file).c_str(), (wideFolder + Wide(file)).c_str(), FALSE)) << file;
    }
    const HostRun run = RunFileWithin(wideFolder + L"h.exe", {}, kHostTimeLimitMs);
    ASSERT_TRUE(run.finished) << run.output;
    ASSERT_NE(run.output.find("host: done"), std::string::npos) << run.output;
    const std::string kernel = Folded(OutputLine(run.output, "kernel: "));
    const std::string settings = FileTextW(Store(appData) + "kernel.ini");
    const bool fromAbove = kernel != Folded(Utf8(folder + kSuffix)) && kernel.starts_with(Folded(Utf8(above)));
    const char* bound = kernel == Folded(Utf8(update))             ? "the update"
                        : kernel == Folded(Utf8(folder + kSuffix)) ? "its own"
                        : fromAbove                                ? "A FOLDER ABOVE'S"
                        : kernel == "none"                         ? "none"
                                                                   : kernel.c_str();
    // explain --host names the same outcome for that host.
    std::string explained;
    {
      PipedProcess tool(ExeFolder() + "zandorex-tool.exe", "explain --host \"" + folder + "\\h.exe\"", nullptr);
      tool.ReadToEnd(explained, kHostTimeLimitMs);
    }
    const std::string row = OutputLine(explained, "row: ").substr(0, OutputLine(explained, "row: ").find(' '));
    std::printf("host folder %zu bytes, %zu characters: kernel %s, kernel.ini %s, explain %s\n", bytes, chars, bound,
                settings == kSettings ? "unchanged" : "written", row.c_str());
    EXPECT_EQ(row, loaderTakes ? "updated" : "host-path") << explained;
    EXPECT_FALSE(fromAbove) << kernel;
    EXPECT_EQ(settings, kSettings);
    if (loaderTakes) {
      EXPECT_EQ(kernel, Folded(Utf8(update)));
    } else {
      // Nothing of the store; the host's own kernel where the system's loader takes the long path.
      EXPECT_TRUE(kernel == "none" || kernel == Folded(Utf8(folder + kSuffix))) << kernel;
    }
    RemoveTreeW(Wide(folder));
  }
}

using RoamingFolder = LongPathTest;

// A profile folder long in bytes but not in characters has its store; one whose store files would
// lie past what the file functions take has none, and nothing is written.
TEST_F(RoamingFolder, IsJudgedByCharacters) {
  if (GetACP() != 932) GTEST_SKIP() << "laid out for code page 932 (the ja_JP run)";
  struct Row {
    std::size_t chars;
    bool store;
  } rows[] = {{151, true}, {240, false}};
  for (const Row& r : rows) {
    std::string appData = root_ + "r";
    for (std::size_t level = 0; Wide(appData).size() < r.chars; ++level) appData += level % kLevelChars == kLevelChars - 1 ? "\\" : "\x95\x5C";
    SCOPED_TRACE("roaming folder of " + std::to_string(r.chars) + " characters, " + std::to_string(appData.size()) +
                 " bytes");
    ASSERT_TRUE(MakeFolders(Wide(appData)));
    AppDataRedirect redirect(appData);
    wchar_t shell[MAX_PATH] = {};
    SHGetSpecialFolderPathW(nullptr, shell, CSIDL_APPDATA, FALSE);
    ASSERT_EQ(std::wstring(shell), Wide(appData)) << "the shell does not report the redirected folder";
    LayOutStore(appData);
    const HostRun run = RunFileWithin(Wide(ExeFolder() + "long_path_host.exe"), {}, kHostTimeLimitMs);
    ASSERT_TRUE(run.finished) << run.output;
    const std::string kernel = Folded(OutputLine(run.output, "kernel: "));
    const std::string expected =
        Folded(Utf8(r.store ? Store(appData) + std::to_string(kVersion) + kSuffix : ExeFolder() + "zandor.dll"));
    std::printf("roaming folder %zu characters, %zu bytes: kernel %s\n", r.chars, appData.size(),
                kernel == expected ? (r.store ? "the update" : "installed") : kernel.c_str());
    EXPECT_EQ(kernel, expected);
    EXPECT_EQ(FileTextW(Store(appData) + "kernel.ini"), kSettings);
    RemoveTreeW(Wide(appData));
  }
}

}  // namespace
}  // namespace zx::test
