// Updates under the double-byte ANSI code pages, through the real DLL and the test host: profile
// folders and package names holding a character whose second byte is 0x5C, the byte of '\', and
// packages packed by the Windows and the Linux tool. CTest runs this under LANG=ja_JP.UTF-8 (932)
// and zh_TW.UTF-8 (950), with ZX_CODE_PAGE naming the code page Wine should then give the process.
// Every folder is made and named through the wide functions: the narrow ones of the test support
// go through conversions of their own.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "file_facts.h"
#include "host_process.h"
#include "manifest_key.h"
#include "md5.h"
#include "package_builder.h"
#include "package_manifest.h"
#include "package_verification.h"
#include "piped_process_win32.h"
#include "wide_files_win32.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
constexpr char kStoreTail[] = "Velmora\\VELTRA\\ZandorKernel\\";
constexpr char kSettings[] = "[kernel]\r\nstrategy=1\r\nversion=123\r\nflag=0\r\norigin_version=33\r\n";

// The character of the code page under test whose second byte is 0x5C: 表 in 932, 許 in 950.
std::string Character() { return GetACP() == 932 ? "\x95\x5C" : "\xB3\x5C"; }

std::string ScratchRoot() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  return std::string(temp) + "zx_code_page_" + std::to_string(GetCurrentProcessId()) + "\\";
}

class CodePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* expected = std::getenv("ZX_CODE_PAGE");
    ASSERT_NE(expected, nullptr) << "run through CTest, which sets LANG and ZX_CODE_PAGE";
    ASSERT_EQ(std::to_string(GetACP()), expected)
        << "Wine did not give the locale's code page: is the locale missing? (localedef -i ja_JP -f UTF-8 "
           "ja_JP.UTF-8, or scripts/bootstrap)";
    RemoveTreeW(Wide(root_.substr(0, root_.size() - 1)));
  }
  void TearDown() override { RemoveTreeW(Wide(root_.substr(0, root_.size() - 1))); }

  // Starts the host; the kernel it bound, and whether the settings file kept its text.
  std::string BoundKernel() {
    const HostRun run = RunHostWithin({}, kHostTimeLimitMs);
    EXPECT_TRUE(run.finished) << run.output;
    return OutputLine(run.output, "kernel: ");
  }

  const std::string root_ = ScratchRoot();
};

using CodePageFolders = CodePageTest;

// The character inside a folder of the roaming path, ending the roaming path, and inside the
// package. Each binds the valid package with kernel.ini untouched; the same package with one byte
// changed is refused and switches the strategy off, as anywhere else.
TEST_F(CodePageFolders, PackagesBindWhereverTheCharacterStands) {
  const std::string c = Character();
  struct Row {
    int n;
    std::string appData;     // below root_
    std::string helperName;  // the package's second file
  } rows[] = {
      {1, "x" + c + "y", "sub\\helper.dll"},
      {2, "xy" + c, "sub\\helper.dll"},
      {3, "plain", "sub" + c + "\\helper.dll"},
      {4, "x" + c + "y\\z" + c, c + "\\" + c + ".dll"},
  };
  for (const Row& r : rows) {
    for (const bool intact : {true, false}) {
      SCOPED_TRACE("row " + std::to_string(r.n) + (intact ? ", intact" : ", damaged"));
      const std::string appData = root_ + r.appData;
      ASSERT_TRUE(MakeFolders(Wide(appData)));
      AppDataRedirect redirect(appData);
      ASSERT_EQ(ShellAppData(), appData) << "the shell does not report the redirected folder";
      const std::string store = appData + "\\" + kStoreTail;
      const std::string folder = store + std::to_string(kVersion) + "\\";
      ASSERT_TRUE(PutFile(store + "kernel.ini", {kSettings, kSettings + sizeof kSettings - 1}));
      PackageManifest manifest = MakeManifest(kVersion, {PutFixture(folder, "fake_kernel_34.dll", "zandor.dll"),
                                                         PutFixture(folder, "versioned_34.dll", r.helperName)});
      const std::vector<std::uint8_t> payload = WriteManifestPayload(manifest);
      ASSERT_TRUE(PutFile(folder + kManifestFileName, SealManifest(payload, kVersion)));
      if (!intact) {
        std::vector<std::uint8_t> helper = ReadFileBytes(FixturePath("versioned_34.dll"));
        helper.back() ^= 1;
        ASSERT_TRUE(PutFile(folder + r.helperName, helper));
      }

      const std::string kernel = BoundKernel();
      if (intact) {
        EXPECT_EQ(Folded(kernel), Folded(folder + "zandor.dll"));
        EXPECT_EQ(FileTextW(store + "kernel.ini"), kSettings);
      } else {
        EXPECT_EQ(Folded(kernel), Folded(ExeFolder() + "zandor.dll"));
        EXPECT_EQ(StrategyText(store + "kernel.ini"), "0");
      }
      RemoveTreeW(Wide(appData));
    }
  }
}

// zandorex-tool.exe from beside the test; its exit status and everything it printed.
struct ToolRun {
  DWORD code = 1;
  std::string output;
};
ToolRun RunTool(const std::string& arguments) {
  ToolRun r;
  PipedProcess tool(ExeFolder() + "zandorex-tool.exe", arguments, nullptr);
  if (!tool.started()) return r;
  const ULONGLONG deadline = GetTickCount64() + kHostTimeLimitMs;
  while (tool.Drain(r.output) && GetTickCount64() < deadline) Sleep(10);
  if (WaitForSingleObject(tool.process(), 1000) != WAIT_OBJECT_0) TerminateProcess(tool.process(), 1);
  GetExitCodeProcess(tool.process(), &r.code);
  return r;
}

// A folder for a command line, quoted, without the closing backslash that would escape the quote.
std::string QuotedFolder(const std::string& folder) {
  std::string quoted = "\"";
  quoted.append(folder, 0, folder.size() - 1);
  quoted += '"';
  return quoted;
}

using CodePageTool = CodePageTest;

// Names outside ASCII, packed by the Windows tool in this code page and by the Linux tool with
// --code-page 932, bind in the DLL. 中 is 0x92 0x86 in 932, 表 0x95 0x5C.
TEST_F(CodePageTool, PackagesPackedByBothToolsBind) {
  ASSERT_EQ(GetACP(), 932u) << "the round trip is laid out for code page 932";
  const std::string appData = root_ + "roaming";
  ASSERT_TRUE(MakeFolders(Wide(appData)));
  AppDataRedirect redirect(appData);
  const std::string store = appData + "\\" + kStoreTail;
  const std::string folder = store + std::to_string(kVersion) + "\\";
  struct Row {
    const char* what;
    std::string (*layOut)(const std::string& folder);  // "" or why the package could not be laid out
  } rows[] = {
      {"the Windows tool",
       [](const std::string& f) {
         PutFixture(f, "fake_kernel_34.dll", "zandor.dll");
         PutFixture(f, "versioned_34.dll", "\x92\x86.dll");
         PutFixture(f, "versioned_34.dll", "sub\x95\x5C\\helper.dll");
         const ToolRun r = RunTool("pack " + QuotedFolder(f) + " --version 123");
         return r.code == 0 ? std::string() : "pack: exit " + std::to_string(r.code) + ": " + r.output;
       }},
      {"the Linux tool",
       [](const std::string& f) {
         std::string packed = "Z:" ZX_LINUX_PACKED_DIR;
         for (char& ch : packed) ch = ch == '/' ? '\\' : ch;
         CopyTreeW(Wide(packed), Wide(f.substr(0, f.size() - 1)));
         return std::string();
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RemoveTreeW(Wide(appData + "\\Velmora"));
    ASSERT_TRUE(PutFile(store + "kernel.ini", {kSettings, kSettings + sizeof kSettings - 1}));
    const std::string problem = row.layOut(folder);
    EXPECT_EQ(problem, "");
    if (!problem.empty()) continue;
    PackageManifest manifest;
    ASSERT_TRUE(ReadPackageManifest(folder + kManifestFileName, MakePackageKey(kBuildManifestKey, kVersion), manifest));
    std::vector<std::string> names;
    for (const ManifestEntry& e : manifest.entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"sub\x95\x5C\\helper.dll", "zandor.dll", "\x92\x86.dll"}));

    EXPECT_EQ(Folded(BoundKernel()), Folded(folder + "zandor.dll"));
    EXPECT_EQ(FileTextW(store + "kernel.ini"), kSettings);
  }
}

// install and status use the store the library uses, below a profile folder whose name holds 表
// (the package's own names are plain here: only the store's path is at stake).
TEST_F(CodePageTool, InstallAndStatusUseTheLibrarysStore) {
  const std::string appData = root_ + "q\x95\x5Cz";
  ASSERT_TRUE(MakeFolders(Wide(appData)));
  AppDataRedirect redirect(appData);
  const std::string source = root_ + "src\\";
  PutFixture(source, "fake_kernel_34.dll", "zandor.dll");
  PutFixture(source, "versioned_34.dll", "sub\\helper.dll");
  const std::string sourceArg = QuotedFolder(source);
  ToolRun r = RunTool("pack " + sourceArg + " --version 123");
  ASSERT_EQ(r.code, 0u) << r.output;
  r = RunTool("install " + sourceArg + " --version 123 --origin 33");
  ASSERT_EQ(r.code, 0u) << r.output;

  const std::string folder = appData + "\\" + kStoreTail + "123\\";
  EXPECT_NE(GetFileAttributesW(Wide(folder + "sub\\helper.dll").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesW(Wide(root_ + "q").c_str()), INVALID_FILE_ATTRIBUTES) << "a stray folder";
  r = RunTool("status");
  EXPECT_NE(r.output.find("package 123 (configured): passes"), std::string::npos) << r.output;
  EXPECT_EQ(Folded(BoundKernel()), Folded(folder + "zandor.dll"));
  EXPECT_EQ(StrategyText(appData + "\\" + kStoreTail + "kernel.ini"), "1");
}

// A name the code page has no character for cannot be written so that the DLL finds it: the
// Windows tool refuses it, naming it, and writes nothing.
TEST_F(CodePageTool, TheWindowsToolRefusesANameTheCodePageLacks) {
  const std::string folder = root_ + "pkg\\";
  PutFixture(folder, "fake_kernel_34.dll", "zandor.dll");
  ASSERT_TRUE(CopyFileW(Wide(FixturePath("versioned_34.dll")).c_str(), (Wide(folder) + L"\u00E9.dll").c_str(), FALSE));
  const ToolRun r = RunTool("pack " + QuotedFolder(folder) + " --version 123");
  EXPECT_EQ(r.code, 1u) << r.output;
  EXPECT_NE(r.output.find("\"\\xc3\\xa9.dll\" (UTF-8): has no form in this system's ANSI code page, 932"),
            std::string::npos)
      << r.output;
  EXPECT_EQ(GetFileAttributesW(Wide(folder + kManifestFileName).c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
}  // namespace zx::test
