// Libraries planted in a verified package's folder, unlisted, never run in the host: the kernel and
// its listed libraries take every import they do not list from the modules loaded, the host's
// folder or the system, and the listed copies still load. Every library here notes in a log where
// it was loaded from (tests/fixtures/kernel/recording_library.c), and the host lists the modules it
// has, so that what ran is seen, not inferred.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host_process.h"
#include "manifest_key.h"
#include "package_builder.h"
#include "package_verification.h"
#include "pe_image.h"
#include "user_store.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 124;
constexpr std::int32_t kInstalledWord = 33;  // fake_kernel_33, installed beside the test
constexpr char kInstalledVariant[] = "1.2.33.229";

std::string Recording(const std::string& name) { return FixturePath("recording\\" + name); }
std::string InstalledKernel() { return ExeFolder() + "zandor.dll"; }
std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  GetSystemDirectoryA(folder, MAX_PATH);
  return std::string(folder) + "\\";
}

// The log every recording library of a host started here appends its path to.
struct LoadLog {
  std::string path = ExeFolder() + "load.log";
  LoadLog() {
    DeleteFileA(path.c_str());
    SetEnvironmentVariableA("ZX_LOAD_LOG", path.c_str());
  }
  ~LoadLog() {
    SetEnvironmentVariableA("ZX_LOAD_LOG", nullptr);
    DeleteFileA(path.c_str());
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) lines.push_back(Folded(line));
    }
    return lines;
  }
};

// The real libraries the probe kernel imports from outside its package: three beside the host, one
// in the system folder only. A row may take one away.
struct RealLibraries {
  std::vector<std::string> placed;
  RealLibraries() {
    for (const char* name : {"zxbeside.dll", "zxdelay.dll", "zxsecond.dll"}) Place(Recording(name), ExeFolder() + name);
    Place(Recording("zxsystem.dll"), SystemFolder() + "zxsystem.dll");
  }
  ~RealLibraries() {
    for (const std::string& path : placed) DeleteFileA(path.c_str());
  }
  void Place(const std::string& from, const std::string& to) {
    EXPECT_TRUE(CopyFileA(from.c_str(), to.c_str(), FALSE)) << to;
    placed.push_back(to);
  }
};

struct Store {
  Store() { ClearUserStore(); }
  ~Store() { ClearUserStore(); }
};

// The probe kernel's package: it and its listed library zxlisted.dll, and settings that ask for it.
void WriteProbePackage(std::vector<PackageFile> more = {}) {
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
  std::vector<PackageFile> files{{FixturePath("fake_kernel_probe.dll"), "zandor.dll"},
                                 {Recording("zxlisted.dll"), "zxlisted.dll"}};
  files.insert(files.end(), more.begin(), more.end());
  ASSERT_TRUE(WriteUserPackage(kVersion, files));
}

// A file put into the package folder after its manifest was written: listed nowhere.
void Plant(const std::string& from, const std::string& name) {
  ASSERT_TRUE(CopyFileA(from.c_str(), (UserPackageFolder(kVersion) + name).c_str(), FALSE)) << name;
}

std::vector<std::string> Modules(const std::string& out) {
  std::vector<std::string> modules;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("module: ", 0) == 0) modules.push_back(Folded(line.substr(8)));
  }
  return modules;
}

bool Has(const std::vector<std::string>& paths, const std::string& path) {
  return std::find(paths.begin(), paths.end(), Folded(path)) != paths.end();
}

// The modules of the host from the package folder.
std::vector<std::string> FromPackage(const std::vector<std::string>& paths) {
  std::vector<std::string> found;
  for (const std::string& p : paths) {
    if (p.rfind(Folded(UserPackageFolder(kVersion)), 0) == 0) found.push_back(p);
  }
  return found;
}

std::string Joined(const std::vector<std::string>& paths) {
  std::string s;
  for (const std::string& p : paths) s += (s.empty() ? "" : "; ") + p;
  return s.empty() ? "(none)" : s;
}

TEST(PlantedLibraries, NeverRunAndTheListedCopyStillDoes) {
  struct Row {
    const char* what;
    std::vector<const char*> planted;
    std::vector<std::string> real;  // where the copies that run lie (the system's winmm.dll notes nothing)
    const char* overrides = nullptr;
  };
  const std::string beside = ExeFolder();
  const Row rows[] = {
      {"a library beside the host", {"zxbeside.dll"}, {beside + "zxbeside.dll"}},
      {"a library in the system folder only", {"zxsystem.dll"}, {SystemFolder() + "zxsystem.dll"}},
      {"a system name, native first", {"winmm.dll"}, {}, "winmm=n,b"},
      {"a library a listed library imports", {"zxsecond.dll"}, {beside + "zxsecond.dll"}},
      {"a delay-loaded library", {"zxdelay.dll"}, {beside + "zxdelay.dll"}},
      {"all of them at once",
       {"zxbeside.dll", "zxsystem.dll", "winmm.dll", "zxsecond.dll", "zxdelay.dll"},
       {beside + "zxbeside.dll", SystemFolder() + "zxsystem.dll", beside + "zxsecond.dll", beside + "zxdelay.dll"},
       "winmm=n,b"},
  };
  RealLibraries real;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Store store;
    LoadLog log;
    WriteProbePackage();
    for (const char* name : row.planted) Plant(Recording(name), name);
    if (row.overrides != nullptr) SetEnvironmentVariableA("WINEDLLOVERRIDES", row.overrides);
    const std::string out = RunHost();
    if (row.overrides != nullptr) SetEnvironmentVariableA("WINEDLLOVERRIDES", nullptr);

    const std::string folder = UserPackageFolder(kVersion);
    const std::vector<std::string> ran = log.Lines();
    const std::vector<std::string> modules = Modules(out);
    std::printf("[ planted  ] %-36s kernel: %s; ran: %s\n", row.what, OutputLine(out, "kernel: ").c_str(),
                Joined(ran).c_str());
    EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(folder + "zandor.dll")) << out;
    EXPECT_EQ(OutputLine(out, "kernel variant: "), "probe") << out;
    for (const char* name : row.planted) {
      EXPECT_FALSE(Has(ran, folder + name)) << name << ": " << Joined(ran);
      EXPECT_FALSE(Has(modules, folder + name)) << name << ": " << out;
    }
    EXPECT_TRUE(Has(ran, folder + "zxlisted.dll")) << Joined(ran);
    for (const std::string& path : row.real) EXPECT_TRUE(Has(ran, path)) << path << ": " << Joined(ran);
    EXPECT_EQ(ReadStrategyText(), "1");
  }
}

// The edges of what a package may list: a library the host already has is the host's copy; a known
// DLL or API-set name, or listed libraries that import each other, refuse the whole package.
TEST(PackageLibraries, ALibraryTheHostHasLoadedIsTheHostsCopy) {
  RealLibraries real;
  Store store;
  LoadLog log;
  WriteProbePackage();
  const std::string hostCopy = ExeFolder() + "hostcopy\\zxlisted.dll";
  CreateDirectoryA((ExeFolder() + "hostcopy").c_str(), nullptr);
  ASSERT_TRUE(CopyFileA(Recording("zxlisted.dll").c_str(), hostCopy.c_str(), FALSE));
  const std::string out = RunHost("\"" + hostCopy + "\"");
  DeleteFileA(hostCopy.c_str());
  RemoveDirectoryA((ExeFolder() + "hostcopy").c_str());
  EXPECT_EQ(OutputLine(out, "preloaded " + hostCopy + ": "), "yes") << out;
  EXPECT_EQ(OutputLine(out, "kernel variant: "), "probe") << out;
  const std::vector<std::string> ran = log.Lines();
  EXPECT_TRUE(Has(ran, hostCopy)) << Joined(ran);
  EXPECT_FALSE(Has(ran, UserPackageFolder(kVersion) + "zxlisted.dll")) << Joined(ran);
  EXPECT_EQ(ReadStrategyText(), "1");
}

TEST(PackageLibraries, ASystemNameOrACycleRefusesThePackage) {
  // Files with version resources and import tables, laid out byte by byte: a kernel that imports
  // a.dll, which imports b.dll, which imports a.dll again.
  const std::string scratch = ExeFolder() + "cycle\\";
  CreateDirectoryA(scratch.c_str(), nullptr);
  auto image = [&](const char* name, std::vector<std::string> imports) {
    PeImage img = MakePeImage({1, 2, 7, 0});
    AddPeTables(img, {std::move(imports), {}, false, {}});
    EXPECT_TRUE(WriteFileBytes(scratch + name, img.bytes));
    return PackageFile{scratch + name, name};
  };
  struct Row {
    const char* what;
    std::vector<PackageFile> files;
    PackageCheck check;
  };
  const Row rows[] = {
      {"a known DLL", {{FixturePath("fake_kernel_probe.dll"), "zandor.dll"}, {Recording("zxsecond.dll"), "user32.dll"}},
       PackageCheck::SystemLibrary},
      {"an API set", {{FixturePath("fake_kernel_probe.dll"), "zandor.dll"},
                      {Recording("zxsecond.dll"), "api-ms-win-core-synch-l1-2-0.dll"}},
       PackageCheck::SystemLibrary},
      {"a cycle", {image("zandor.dll", {"a.dll"}), image("a.dll", {"b.dll"}), image("b.dll", {"A.DLL"})},
       PackageCheck::LibraryCycle},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Store store;
    LoadLog log;
    ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
    ASSERT_TRUE(WriteUserPackage(kVersion, row.files));
    EXPECT_EQ(VerifyKernelPackage(UserKernelStore(), kVersion, false, kBuildManifestKey).check, row.check);
    const std::string out = RunHost();
    EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(InstalledKernel())) << out;
    EXPECT_EQ(OutputLine(out, "kernel variant: "), kInstalledVariant) << out;
    EXPECT_EQ(Joined(log.Lines()), "(none)");
    EXPECT_EQ(ReadStrategyText(), "0");
  }
  for (const char* name : {"zandor.dll", "a.dll", "b.dll"}) DeleteFileA((scratch + name).c_str());
  RemoveDirectoryA(scratch.c_str());
}

// A preload that fails, or a kernel that fails after its libraries loaded: what was loaded from the
// package is released, and the host runs the installed kernel as for any update that does not load.
TEST(PackageLibraries, AFailedLoadLeavesNoPackageLibraryLoaded) {
  struct Row {
    const char* what;
    const char* missing;  // the real library taken away
    bool listedRan;       // the listed library loaded (and ran) before the failure
  };
  const Row rows[] = {
      {"the listed library cannot load", "zxsecond.dll", false},
      {"the kernel cannot load after it", "zxbeside.dll", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RealLibraries real;
    ASSERT_TRUE(DeleteFileA((ExeFolder() + row.missing).c_str()));
    Store store;
    LoadLog log;
    WriteProbePackage();
    const std::string out = RunHost();
    EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(InstalledKernel())) << out;
    EXPECT_EQ(OutputLine(out, "kernel variant: "), kInstalledVariant) << out;
    EXPECT_EQ(Joined(FromPackage(Modules(out))), "(none)") << out;
    EXPECT_EQ(Has(log.Lines(), UserPackageFolder(kVersion) + "zxlisted.dll"), row.listedRan) << Joined(log.Lines());
    EXPECT_EQ(ReadStrategyText(), "0");
  }
}

}  // namespace
}  // namespace zx::test
