// Starts of the test host with an update whose kernel imports a library of its own package, and
// with a package that another program holds for a moment.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <optional>
#include <string>

#include "held_process_win32.h"
#include "host_process.h"
#include "package_builder.h"
#include "piped_process_win32.h"
#include "user_store.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
constexpr std::int32_t kInstalledWord = 33;  // fake_kernel_33, installed beside the test
constexpr char kInstalledVariant[] = "1.2.33.229";
constexpr char kLibraryName[] = "zxkernellib.dll";

std::string InstalledKernel() { return ExeFolder() + "zandor.dll"; }

struct Store {
  Store() { ClearUserStore(); }
  ~Store() { ClearUserStore(); }
};

// The package of kVersion: the given kernel and, when it needs one, the package's copy of its
// library; settings that ask for it.
void WritePackage(const char* kernel, bool withLibrary) {
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
  std::vector<PackageFile> files{{FixturePath(kernel), "zandor.dll"}};
  if (withLibrary) files.push_back({FixturePath("kernel_library_package\\zxkernellib.dll"), kLibraryName});
  ASSERT_TRUE(WriteUserPackage(kVersion, files));
}

// Another copy of the library beside the host, as a player might ship a library of the same name.
struct CopyBesideHost {
  std::string path = ExeFolder() + kLibraryName;
  CopyBesideHost() { CopyFileA(FixturePath("kernel_library_other\\zxkernellib.dll").c_str(), path.c_str(), FALSE); }
  ~CopyBesideHost() { DeleteFileA(path.c_str()); }
};

TEST(UpdateLibraries, TheKernelRunsWithThePackagesOwnCopy) {
  struct Row {
    const char* what;
    bool copyBesideHost;
  } rows[] = {{"no other copy", false}, {"another copy beside the host", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Store store;
    WritePackage("fake_kernel_linked.dll", true);
    std::optional<CopyBesideHost> other;
    if (row.copyBesideHost) other.emplace();

    const std::string out = RunHost();
    EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(UserPackageFolder(kVersion) + "zandor.dll")) << out;
    EXPECT_EQ(OutputLine(out, "kernel variant: "), "package copy") << out;
    EXPECT_EQ(Folded(OutputLine(out, "kernel library: ")), Folded(UserPackageFolder(kVersion) + kLibraryName)) << out;
    EXPECT_EQ(ReadStrategyText(), "1");
  }
}

// What zandorex-tool.exe explain says of a start of the host beside the test, now.
std::string Explain() {
  std::string output;
  PipedProcess tool(ExeFolder() + "zandorex-tool.exe", "explain --host \"" + ExeFolder() + "host.exe\"", nullptr);
  tool.ReadToEnd(output, kHostTimeLimitMs);
  return output;
}

// A program holds part of the package during one start: that start binds the installed kernel
// and writes nothing, and the next start, after it let go, binds the update.
TEST(HeldPackage, OneStartKeepsTheInstalledKernelAndTheNextBindsTheUpdate) {
  const std::string folder = UserPackageFolder(kVersion);
  struct Row {
    const char* what;
    std::string path;
  } rows[] = {
      {"a listed file", folder + kLibraryName},
      {"the kernel", folder + "zandor.dll"},
      {"the manifest", folder + "fileinfo.dat"},
      {"the package folder", folder.substr(0, folder.size() - 1)},
      {"the store folder", UserKernelStore().substr(0, UserKernelStore().size() - 1)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Store store;
    WritePackage("fake_kernel_linked.dll", true);
    const std::string settings = FileText(UserKernelStore() + "kernel.ini");
    {
      HeldProcess holder(ExeFolder() + "file_holder.exe", "\"" + row.path + "\"");
      ASSERT_EQ(holder.FirstLine(), "held");
      const std::string out = RunHost();
      EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(InstalledKernel())) << out;
      EXPECT_EQ(OutputLine(out, "kernel variant: "), kInstalledVariant) << out;
      EXPECT_EQ(FileText(UserKernelStore() + "kernel.ini"), settings);
      const std::string explained = Explain();
      EXPECT_NE(explained.find(": could not check the package now: held by another program ("), std::string::npos)
          << explained;
      EXPECT_NE(explained.find("\nrow: held ("), std::string::npos) << explained;
      EXPECT_NE(explained.find("\nkernel.ini write: none"), std::string::npos) << explained;
    }
    const std::string out = RunHost();
    EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(folder + "zandor.dll")) << out;
    EXPECT_EQ(ReadStrategyText(), "1");
  }
}

// Damage is still damage: a package that fails for any reason of its own switches updates off.
TEST(HeldPackage, AMissingListedFileStillSwitchesTheStrategyOff) {
  Store store;
  WritePackage("fake_kernel_linked.dll", true);
  ASSERT_TRUE(DeleteFileA((UserPackageFolder(kVersion) + kLibraryName).c_str()));
  const std::string out = RunHost();
  EXPECT_EQ(Folded(OutputLine(out, "kernel: ")), Folded(InstalledKernel())) << out;
  EXPECT_EQ(ReadStrategyText(), "0");
}

}  // namespace
}  // namespace zx::test
