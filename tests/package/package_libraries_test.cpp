#include "package_libraries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zx {
namespace {

const AnsiCodePage kAscii{};

// A package in brief: each file with what it imports ("!" before a name: the file is no PE image).
struct File {
  std::string name;
  std::vector<PeImport> imports;
};

std::string Plan(const std::vector<File>& files, std::string* cycle = nullptr) {
  std::vector<ManifestEntry> entries;
  std::vector<ModuleImports> modules;
  std::size_t kernel = files.size();
  for (const File& f : files) {
    const bool image = f.name[0] != '!';
    ManifestEntry e;
    e.name = image ? f.name : f.name.substr(1);
    if (e.name == "zandor.dll") kernel = entries.size();
    entries.push_back(e);
    modules.push_back({image, f.imports});
  }
  const LibraryPlan plan = PlanPackageLibraries(entries, kernel, modules, kAscii);
  std::string s;
  for (std::size_t i : plan.preload) s += (s.empty() ? "" : " ") + entries[i].name;
  if (cycle != nullptr) {
    cycle->clear();
    for (std::size_t i : plan.cycle) *cycle += (cycle->empty() ? "" : " ") + entries[i].name;
  }
  return s;
}

constexpr ImportKind kDelay = ImportKind::Delay;
constexpr ImportKind kForward = ImportKind::Forwarder;

TEST(PackageLibraries, LoadsTheListedLibrariesTheKernelReachesLeavesFirst) {
  struct Row {
    const char* what;
    std::vector<File> files;
    const char* preload;
  } rows[] = {
      {"only system imports", {{"zandor.dll", {{"KERNEL32.dll"}, {"winmm.dll"}}}}, ""},
      {"a chain", {{"zandor.dll", {{"a.dll"}}}, {"a.dll", {{"b.dll"}}}, {"b.dll", {{"KERNEL32.dll"}}}}, "b.dll a.dll"},
      {"a diamond, each once",
       {{"zandor.dll", {{"a.dll"}, {"b.dll"}}}, {"a.dll", {{"c.dll"}}}, {"b.dll", {{"c.dll"}}}, {"c.dll", {}}},
       "c.dll a.dll b.dll"},
      {"names without regard to case", {{"zandor.dll", {{"CODEC.DLL"}}}, {"codec.dll", {}}}, "codec.dll"},
      {"delay-loads and forwarders too",
       {{"zandor.dll", {{"d.dll", kDelay}, {"f.dll", kForward}}}, {"f.dll", {}}, {"d.dll", {}}}, "d.dll f.dll"},
      {"a listed library the kernel does not reach is not loaded", {{"zandor.dll", {}}, {"spare.dll", {}}}, ""},
      {"a listed file that is no PE image is never loaded", {{"zandor.dll", {{"data.dll"}}}, {"!data.dll", {}}}, ""},
      {"only the top level answers to a module name", {{"zandor.dll", {{"h.dll"}}}, {"sub\\h.dll", {}}}, ""},
      {"an imported name with a path is none of the package's", {{"zandor.dll", {{"sub\\h.dll"}}}, {"sub\\h.dll", {}}}, ""},
      {"a kernel that is no PE image loads nothing first", {{"!zandor.dll", {{"a.dll"}}}, {"a.dll", {}}}, ""},
  };
  for (const Row& r : rows) {
    std::string cycle;
    EXPECT_EQ(Plan(r.files, &cycle), r.preload) << r.what;
    EXPECT_EQ(cycle, "") << r.what;
  }
}

TEST(PackageLibraries, ACycleAmongTheListedLibrariesIsNamed) {
  struct Row {
    const char* what;
    std::vector<File> files;
    const char* cycle;
  } rows[] = {
      {"two libraries", {{"zandor.dll", {{"a.dll"}}}, {"a.dll", {{"b.dll"}}}, {"b.dll", {{"A.dll"}}}}, "a.dll b.dll a.dll"},
      {"a library importing itself", {{"zandor.dll", {{"a.dll"}}}, {"a.dll", {{"a.dll"}}}}, "a.dll a.dll"},
      {"back to the kernel", {{"zandor.dll", {{"a.dll"}}}, {"a.dll", {{"zandor.dll"}}}}, "zandor.dll a.dll zandor.dll"},
      {"through a delay-load", {{"zandor.dll", {{"a.dll"}}}, {"a.dll", {{"b.dll", kDelay}}}, {"b.dll", {{"a.dll"}}}},
       "a.dll b.dll a.dll"},
  };
  for (const Row& r : rows) {
    std::string cycle;
    EXPECT_EQ(Plan(r.files, &cycle), "") << r.what;
    EXPECT_EQ(cycle, r.cycle) << r.what;
  }
}

TEST(PackageLibraries, KnownDllsAndApiSetsAreTheSystems) {
  for (const char* name : {"kernel32.dll", "KERNEL32.DLL", "ntdll.dll", "user32.dll", "ws2_32.dll", "msvcrt.dll",
                           "api-ms-win-core-synch-l1-2-0.dll", "API-MS-WIN-crt-runtime-l1-1-0.dll",
                           "ext-ms-win-ntuser-window-l1-1-0.dll"}) {
    EXPECT_TRUE(IsSystemLibraryName(name)) << name;
  }
  // Outside KnownDLLs the first file found wins: these are the names a package may ship.
  for (const char* name : {"winmm.dll", "version.dll", "iphlpapi.dll", "dbghelp.dll", "codec.dll", "kernel32.dll.bak",
                           "api-ms.dll", "zandor.dll"}) {
    EXPECT_FALSE(IsSystemLibraryName(name)) << name;
  }
  EXPECT_EQ(BaseName("sub\\deeper/user32.dll", kAscii), "user32.dll");
}

}  // namespace
}  // namespace zx
