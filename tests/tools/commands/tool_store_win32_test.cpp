// The tool against the real library in a host: a package made by pack is bound, a changed byte is
// named by verify and makes the library fall back, and explain foretells every decision, from the
// host (as on the user's machine) and from the store and the installed kernel's word (as on a
// build server).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "host_process.h"
#include "json_value.h"
#include "kernel_settings.h"
#include "package_builder.h"
#include "user_store.h"
#include "tool_run.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;

std::uint64_t GetFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA facts{};
  if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &facts)) return 0;
  return (std::uint64_t(facts.nFileSizeHigh) << 32) | facts.nFileSizeLow;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The update package: the version-34 kernel, named kernelName, and a helper library, with the
// manifest made by pack.
void MakePackage(const std::string& kernelName = "zandor.dll") {
  ASSERT_FALSE(CreateUserKernelStore().empty());
  const std::string folder = UserPackageFolder(kVersion);
  ASSERT_TRUE(WriteFileBytes(folder + kernelName, ReadFileBytes(FixturePath("fake_kernel_34.dll"))));
  ASSERT_TRUE(WriteFileBytes(folder + "sub\\helper.dll", ReadFileBytes(FixturePath("versioned_34.dll"))));
  const ToolResult r = RunToolLine({"pack", folder, "--version", std::to_string(kVersion)});
  ASSERT_EQ(r.code, 0) << r.err;
}

void ChangeLastByte(const std::string& path) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  ASSERT_FALSE(bytes.empty());
  bytes.back() ^= 0x01;  // same size and version resource, other content
  ASSERT_TRUE(WriteFileBytes(path, bytes));
}

struct StoreCleanup {
  StoreCleanup() { ClearUserStore(); }
  ~StoreCleanup() { ClearUserStore(); }
};

TEST(ToolWithLibrary, PackedPackageIsBoundAndAChangedByteIsNamedAndRefused) {
  StoreCleanup cleanup;
  MakePackage();
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, 33));
  std::string host = RunHost();
  EXPECT_EQ(OutputLine(host, "kernel variant: "), "1.2.34.0") << host;
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(UserPackageFolder(kVersion) + "zandor.dll"));
  EXPECT_EQ(ReadStrategyText(), "1");

  const std::string folder = UserPackageFolder(kVersion);
  ChangeLastByte(folder + "sub\\helper.dll");
  const ToolResult r = RunToolLine({"verify", folder, "--version", std::to_string(kVersion)});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("\nFAIL  sub\\helper.dll: present, version 34 as expected, size "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("result: fails at sub\\helper.dll: digest\n"), std::string::npos) << r.out;

  host = RunHost();
  EXPECT_EQ(OutputLine(host, "kernel variant: "), "1.2.33.229") << host;
  EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(ExeFolder() + "zandor.dll"));
  EXPECT_EQ(ReadStrategyText(), "0");
}

enum class Store { Absent, NoSettings, Valid, Damaged, NoPackage, KernelInCapitals, OversizedSettings };

TEST(ToolWithLibrary, ExplainForetellsWhatTheLibraryDoesOnEveryRow) {
  struct Row {
    Store store;
    std::int32_t strategy, flag, origin;
    const char* row;            // as explain names it
    bool writes;                // explain says strategy=0 is written
    const char* strategyAfter;  // kernel.ini after the host ran
  } rows[] = {
      /* 1 */ {Store::Valid, 1, 0, 34, "version-mismatch", true, "0"},
      /* 2 */ {Store::Valid, 1, 1, 33, "rejected", true, "0"},
      /* 3 */ {Store::Damaged, 1, 0, 33, "verification-failed", true, "0"},
      /* 4 */ {Store::NoPackage, 1, -1, 33, "verification-failed", true, "0"},
      /* 5 */ {Store::Valid, 0, 0, 33, "strategy-off", false, "0"},
      /* 6 */ {Store::Valid, 1, 0, 33, "updated", false, "1"},
      /* 7 */ {Store::Valid, 1, 2, 33, "flag-other", false, "1"},
      /* 8 */ {Store::NoSettings, 0, 0, 0, "version-mismatch", true, "0"},
      /* 9 */ {Store::Absent, 0, 0, 0, "version-mismatch", false, ""},  // no folder: the library writes nothing
      /* 10 */ {Store::KernelInCapitals, 1, 0, 33, "updated", false, "1"},
      // Settings that would bind the package, in a file far larger than a real one: not judged.
      /* 11 */ {Store::OversizedSettings, 1, 0, 33, "unreadable-settings", false, "1"},
  };
  StoreCleanup cleanup;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i + 1));
    ClearUserStore();
    if (row.store == Store::Valid || row.store == Store::Damaged || row.store == Store::OversizedSettings) {
      MakePackage();
    }
    if (row.store == Store::KernelInCapitals) MakePackage("ZANDOR.DLL");
    if (row.store == Store::Damaged) ChangeLastByte(UserPackageFolder(kVersion) + "zandor.dll");
    if (row.store == Store::NoSettings || row.store == Store::NoPackage) {
      ASSERT_FALSE(CreateUserKernelStore().empty());
    }
    if (row.store != Store::Absent && row.store != Store::NoSettings) {
      ASSERT_TRUE(WriteUserSettings(row.strategy, kVersion, row.flag, row.origin));
    }
    const std::string settingsPath = UserKernelStore() + "kernel.ini";
    if (row.store == Store::OversizedSettings) {
      for (int n = 0; GetFileSize(settingsPath) <= kSettingsFileMaxBytes; ++n) {
        ASSERT_TRUE(WritePrivateProfileStringA(("pad" + std::to_string(n)).c_str(), "key", std::string(1000, 'p').c_str(),
                                               settingsPath.c_str()));
      }
    }
    const std::vector<std::uint8_t> settingsBefore = ReadFileBytes(settingsPath);
    const bool storeBefore = Exists(UserKernelStore());

    const ToolResult r = RunToolLine({"explain", "--host", ExeFolder() + "host.exe"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(OutputLine(r.out, "row: ").substr(0, OutputLine(r.out, "row: ").find(' ')), row.row) << r.out;
    EXPECT_EQ(OutputLine(r.out, "kernel.ini write: ") != "none", row.writes) << r.out;
    // The library loads the kernel by the name the manifest lists, and explain names that file.
    if (row.store == Store::KernelInCapitals) {
      EXPECT_EQ(OutputLine(r.out, "kernel file: "), UserPackageFolder(kVersion) + "ZANDOR.DLL") << r.out;
    }
    if (row.store == Store::OversizedSettings) {
      EXPECT_EQ(Folded(OutputLine(r.out, "kernel file: ")), Folded(ExeFolder() + "zandor.dll")) << r.out;
    }
    // A dry run: the settings and the store are as they were.
    EXPECT_EQ(ReadFileBytes(settingsPath), settingsBefore);
    EXPECT_EQ(Exists(UserKernelStore()), storeBefore);

    // The build server's form names the store and the installed kernel's version word instead of
    // the host, and must come to the same decision.
    const ToolResult j =
        RunToolLine({"explain", "--store", UserKernelStore(), "--origin", "33", "--json"});
    ASSERT_EQ(j.code, 0) << j.err;
    JsonValue report;
    ASSERT_TRUE(JsonReader(j.out).ReadDocument(report)) << j.out;
    EXPECT_EQ(report.find("row")->text, row.row) << j.out;
    EXPECT_EQ(report.find("settingsWrite")->kind == JsonValue::Kind::String, row.writes) << j.out;
    const bool updated = report.find("kernel")->text == "updated";
    EXPECT_EQ(updated, OutputLine(r.out, "kernel file: ") != ExeFolder() + "zandor.dll") << j.out;
    if (updated) {
      EXPECT_EQ(report.find("kernelFile")->text, OutputLine(r.out, "kernel file: ")) << j.out;
    }
    EXPECT_EQ(ReadFileBytes(settingsPath), settingsBefore);
    EXPECT_EQ(Exists(UserKernelStore()), storeBefore);

    const std::string host = RunHost();
    EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(OutputLine(r.out, "kernel file: "))) << r.out << host;
    EXPECT_EQ(ReadStrategyText(), row.strategyAfter);
    // The write explain foretold is the one the library made: strategy=0, or nothing at all.
    const std::string write = OutputLine(r.out, "kernel.ini write: ");
    if (write == "none") {
      EXPECT_EQ(ReadFileBytes(settingsPath), settingsBefore) << r.out;
      EXPECT_EQ(Exists(UserKernelStore()), storeBefore);
    } else {
      EXPECT_EQ(write.rfind("strategy=0 in ", 0), 0u) << r.out;
      EXPECT_EQ(ProfileValue(settingsPath, "kernel", "strategy"), "0") << r.out;
    }
  }
}

// With the crash guard on: explain names the count the start writes, the trip, and after it why the
// update is not bound; the host (which calls ZDP2P_Uninit, a good start) does as foretold.
TEST(ToolWithLibrary, ExplainForetellsTheCrashGuard) {
  struct Row {
    int n;
    std::int32_t strategy, failedStarts;
    const char* row;
    const char* update;  // the start of explain's "update: " line
    const char* write;   // the start of its "kernel.ini write: " line
    bool updated;
    const char* strategyAfter;
    const char* failedStartsAfter;
  } rows[] = {
      {1, 1, 0, "updated", "bound by the next start", "failed_starts=1 in ", true, "1", "0"},
      {2, 1, 2, "updated", "bound by the next start", "failed_starts=3 in ", true, "1", "0"},
      {3, 1, 3, "guard-tripped", "not bound: the crash guard has tripped", "strategy=0 in ", false, "0", "3"},
      {4, 0, 3, "strategy-off", "not bound: the crash guard switched it off", "none", false, "0", "3"},
  };
  StoreCleanup cleanup;
  for (const Row& r : rows) {
    SCOPED_TRACE("row " + std::to_string(r.n));
    ClearUserStore();
    MakePackage();
    ASSERT_TRUE(WriteUserSettings(r.strategy, kVersion, 0, 33));
    const std::string ini = UserKernelStore() + "kernel.ini";
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "max_failed_starts", "3", ini.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("kernel", "failed_starts", std::to_string(r.failedStarts).c_str(), ini.c_str()));
    const ToolResult e = RunToolLine({"explain", "--host", ExeFolder() + "host.exe"});
    ASSERT_EQ(e.code, 0) << e.err;
    const std::string row = OutputLine(e.out, "row: ");
    EXPECT_EQ(row.substr(0, row.find(' ')), r.row) << e.out;
    EXPECT_EQ(OutputLine(e.out, "update: ").rfind(r.update, 0), 0u) << e.out;
    EXPECT_EQ(OutputLine(e.out, "kernel.ini write: ").rfind(r.write, 0), 0u) << e.out;
    EXPECT_NE(e.out.find("  crash guard: "), std::string::npos) << e.out;

    const std::string host = RunHost();
    EXPECT_EQ(Folded(OutputLine(host, "kernel: ")), Folded(OutputLine(e.out, "kernel file: "))) << e.out << host;
    EXPECT_EQ(Folded(OutputLine(host, "kernel: ")) == Folded(UserPackageFolder(kVersion) + "zandor.dll"), r.updated);
    EXPECT_EQ(ProfileValue(ini, "kernel", "strategy"), r.strategyAfter);
    EXPECT_EQ(ProfileValue(ini, "kernel", "failed_starts"), r.failedStartsAfter);
  }
}

}  // namespace
}  // namespace zx::test
