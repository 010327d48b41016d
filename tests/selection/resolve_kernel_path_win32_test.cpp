// ResolveKernelPath end to end: real kernel.ini files and real packages in the user's store, the
// installed kernel beside this executable (version word ZX_INSTALLED_VERSION_WORD, 0 for none).
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "file_facts.h"
#include "kernel_locations.h"
#include "kernel_settings.h"
#include "selection_policy.h"
#include "user_store.h"

namespace zx {
namespace {

constexpr std::int64_t kInstalled = ZX_INSTALLED_VERSION_WORD;

std::string Ini(const std::string& strategy, const std::string& version, const std::string& flag,
                std::int64_t origin) {
  std::string text = "[kernel]\r\n";
  if (!strategy.empty()) text += "strategy=" + strategy + "\r\n";
  text += "version=" + version + "\r\nflag=" + flag + "\r\norigin_version=" + std::to_string(origin) + "\r\n";
  return text + "[other]\r\nstrategy=1\r\n";
}

std::map<std::string, std::string> LoadedValues(const std::string& path) {
  KernelSettings s;
  s.LoadFrom(path);
  return s.values();
}

TEST(GetDefaultKernelPath, NamesTheKernelBesideTheExecutable) {
  std::array<char, MAX_PATH + 1> exe{};
  GetModuleFileNameA(nullptr, exe.data(), MAX_PATH);
  std::string folder = exe.data();
  folder.resize(folder.rfind('\\'));
  EXPECT_EQ(GetDefaultKernelPath(), folder + "\\zandor.dll");
  FileVersion v;
  EXPECT_EQ(ReadFileVersion(GetDefaultKernelPath(), v), kInstalled != 0);
  EXPECT_EQ(v.build, kInstalled);
}

enum class IniAfter { Unchanged, StrategyOff, Absent };
constexpr std::optional<std::uint32_t> kDefault;  // the result is the default kernel path

struct Row {
  int n;
  std::optional<std::string> ini;  // nullopt: no kernel.ini
  std::vector<std::uint32_t> intact, damaged;
  std::optional<std::uint32_t> expected;  // the version whose updated kernel is given
  IniAfter after;
};

TEST(ResolveKernelPath, DecisionTableWithRealFiles) {
  const std::int64_t I = kInstalled;
  const IniAfter U = IniAfter::Unchanged, Off = IniAfter::StrategyOff, Absent = IniAfter::Absent;
  const Row rows[] = {
      {1, Ini("1", "123", "0", I), {123}, {}, 123, U},
      {2, Ini("1", "123", "0", I + 1), {123}, {}, kDefault, Off},
      {3, Ini("1", "123", "1", I), {123}, {}, kDefault, Off},
      {4, Ini("1", "123", "2", I), {123}, {}, kDefault, U},
      {5, Ini("1", "123", "-1", I), {123}, {}, kDefault, U},
      {6, Ini("0", "123", "0", I), {123}, {}, kDefault, U},
      // "00" reads as 0 yet differs from the text written, so the write shows in the file.
      {7, Ini("00", "123", "0", I), {}, {123}, kDefault, Off},
      {8, Ini("1", "123", "0", I), {}, {123}, kDefault, Off},
      {9, Ini("1", "123", "0", I), {124}, {}, kDefault, Off},
      {10, Ini("1", "123", "0", -1), {123}, {}, kDefault, Off},
      {11, Ini("1", "123", "0", I + 65536), {123}, {}, kDefault, Off},
      {12, Ini("", "123", "0", I + 1), {123}, {}, kDefault, Off},
      {13, Ini("1", "-1", "0", I), {4294967295u}, {}, 4294967295u, U},
      {14, Ini("1", "123", "0", I), {123, 124}, {}, 123, U},
      {15, std::nullopt, {}, {}, kDefault, Off},
      // Missing settings name package 0: it is used only if the installed kernel has word 0.
      {16, std::nullopt, {0}, {}, kDefault, kInstalled == 0 ? Absent : Off},
  };
  for (const Row& r : rows) {
    test::ClearedUserStore cleared;
    const std::string store = test::UserKernelStore();
    ASSERT_TRUE(test::MakeDirectories(store));
    const std::string ini = store + "kernel.ini";
    if (r.ini) {
      ASSERT_TRUE(test::WriteFileBytes(ini, *r.ini));
    }
    for (std::uint32_t v : r.intact) test::WriteVersionedPackage(v, true);
    for (std::uint32_t v : r.damaged) test::WriteVersionedPackage(v, false);
    const std::string before = test::FileText(ini);
    std::map<std::string, std::string> expectedValues = LoadedValues(ini);

    const KernelChoice choice = ResolveKernelPath();

    const std::string expected =
        r.expected ? test::UserPackageFolder(*r.expected) + "zandor.dll" : GetDefaultKernelPath();
    EXPECT_EQ(choice.path, expected) << "row " << r.n;
    EXPECT_EQ(choice.updated, r.expected.has_value()) << "row " << r.n;
    // The chosen package stays held, both of its files; nothing is held for the installed kernel.
    EXPECT_EQ(choice.pins.size(), r.expected ? 2u : 0u) << "row " << r.n;
    switch (r.after) {
      case IniAfter::Unchanged:
        EXPECT_EQ(test::FileText(ini), before) << "row " << r.n;
        break;
      case IniAfter::StrategyOff:
        expectedValues.insert_or_assign("kernelstrategy", std::string(1, '0'));
        EXPECT_EQ(test::ProfileValue(ini, "kernel", "strategy"), "0") << "row " << r.n;
        EXPECT_EQ(LoadedValues(ini), expectedValues) << "row " << r.n;
        break;
      case IniAfter::Absent:
        EXPECT_FALSE(test::FileExists(ini)) << "row " << r.n;
        break;
    }
  }
}

TEST(ResolveKernelPath, AnOversizedSettingsFileIsNotJudged) {
  // Settings that would bind package 123 and a mismatch that would switch the strategy off, each
  // buried in a file far larger than any real one: neither is acted on.
  for (std::int64_t origin : {kInstalled, kInstalled + 1}) {
    test::ClearedUserStore cleared;
    const std::string store = test::UserKernelStore();
    ASSERT_TRUE(test::MakeDirectories(store));
    test::WriteVersionedPackage(123, true);
    const std::string ini = store + "kernel.ini";
    std::string text = Ini("1", "123", "0", origin);
    for (int i = 0; text.size() <= 1024 * 1024; ++i) text += "[s" + std::to_string(i) + "]\r\nkey=value\r\n";
    ASSERT_TRUE(test::WriteFileBytes(ini, text));
    const std::string before = test::FileText(ini);

    const KernelChoice choice = ResolveKernelPath();
    EXPECT_EQ(choice.path, GetDefaultKernelPath()) << "origin " << origin;
    EXPECT_FALSE(choice.updated);
    EXPECT_EQ(choice.pins.size(), 0u);
    EXPECT_EQ(test::FileText(ini), before) << "origin " << origin;
  }
}

// Sets the user's AppData shell folder for the lifetime of the object and puts the old one back.
class AppDataRedirect {
 public:
  explicit AppDataRedirect(const std::string& folder) {
    RegCreateKeyExA(HKEY_CURRENT_USER, kUserShellFolders, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key_,
                    nullptr);
    DWORD size = old_.size();
    hadOld_ = RegQueryValueExA(key_, "AppData", nullptr, &oldType_, old_.data(), &size) == ERROR_SUCCESS;
    oldSize_ = size;
    RegSetValueExA(key_, "AppData", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   DWORD(folder.size() + 1));
  }
  ~AppDataRedirect() {
    if (hadOld_) {
      RegSetValueExA(key_, "AppData", 0, oldType_, old_.data(), oldSize_);
    } else {
      RegDeleteValueA(key_, "AppData");
    }
    RegCloseKey(key_);
  }
  AppDataRedirect(const AppDataRedirect&) = delete;
  AppDataRedirect& operator=(const AppDataRedirect&) = delete;

 private:
  static constexpr char kUserShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
  HKEY key_ = nullptr;
  std::array<BYTE, 2048> old_{};
  DWORD oldType_ = REG_EXPAND_SZ;
  DWORD oldSize_ = 0;
  bool hadOld_ = false;
};

// A folder path of exactly length characters below base, made of components short enough to exist.
std::string FolderOfLength(std::string base, std::size_t length) {
  while (base.size() < length) {
    const std::size_t room = length - base.size();
    // Leave at least two characters for a last component after a separator.
    const std::size_t part = room > 120 ? 100 : room;
    base.append(part, 'p');
    if (base.size() < length) base += '\\';
  }
  return base;
}

std::string ShellAppData() {
  std::array<char, MAX_PATH> buffer{};
  SHGetSpecialFolderPathA(nullptr, buffer.data(), CSIDL_APPDATA, TRUE);
  return buffer.data();
}

TEST(ResolveKernelPath, NoStoreMeansTheInstalledKernelAndNoSettings) {
  const std::string scratch = test::ScratchFolder("appdata");
  test::RemoveOnExit cleanup{scratch};
  const std::string longAppData = FolderOfLength(scratch, 259);
  ASSERT_EQ(longAppData.size(), 259u);
  ASSERT_TRUE(test::MakeDirectories(longAppData));

  // Without a store the settings file would be a bare kernel.ini, which the profile functions look
  // up in the Windows directory: plant one whose settings would be written to.
  std::array<char, MAX_PATH> windowsDir{};
  GetWindowsDirectoryA(windowsDir.data(), windowsDir.size());
  const std::string bareIni = std::string(windowsDir.data()) + "\\kernel.ini";
  ASSERT_FALSE(test::FileExists(bareIni)) << "a kernel.ini is already in the Windows directory";
  test::RemoveOnExit removeBareIni{bareIni};
  ASSERT_TRUE(test::WriteFileBytes(bareIni, Ini("1", "123", "0", kInstalled + 1)));
  const std::string before = test::FileText(bareIni);

  std::array<char, MAX_PATH> cwd{};
  GetCurrentDirectoryA(cwd.size(), cwd.data());
  const std::string relativeIni = std::string(cwd.data()) + "\\kernel.ini";
  ASSERT_FALSE(test::FileExists(relativeIni));

  std::string path;
  {
    AppDataRedirect redirect(longAppData);
    ASSERT_EQ(ShellAppData(), longAppData) << "the shell does not report the redirected folder";
    EXPECT_EQ(GetKernelStoreDirectory(kProductKey, kKernelFolderName), "");
    path = ResolveKernelPath().path;
  }
  EXPECT_EQ(ShellAppData(), test::UserAppDataFolder());
  EXPECT_EQ(path, GetDefaultKernelPath());
  EXPECT_EQ(test::FileText(bareIni), before);
  EXPECT_FALSE(test::FileExists(relativeIni));
  EXPECT_FALSE(test::FolderExists(longAppData + "\\Velmora"));
}

}  // namespace
}  // namespace zx
