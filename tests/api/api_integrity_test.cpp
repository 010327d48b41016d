// The test host against hostile packages and a busy updater: a start never hangs, never binds
// bytes other than the verified ones, and never ends without a kernel when one is installed.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host_process.h"
#include "package_builder.h"
#include "package_manifest.h"
#include "user_store.h"
#include "win32_handles.h"

namespace zx::test {
namespace {

constexpr std::uint32_t kVersion = 123;
constexpr std::int32_t kInstalledWord = 33;   // fake_kernel_33, installed beside the test
constexpr char kInstalledVariant[] = "1.2.33.229";
constexpr char kUpdateVariant[] = "1.2.34.0";  // fake_kernel_34, the package's kernel
// A host start takes well under a second; one that has not ended by then hangs.
constexpr unsigned kStartLimitMs = 20000;

std::string PackageKernel() { return UserPackageFolder(kVersion) + "zandor.dll"; }
std::string InstalledKernel() { return ExeFolder() + "zandor.dll"; }

// The package of kVersion with the update kernel, listing extra entries after it, and settings
// that ask for the update.
void WritePackage(const std::vector<ManifestEntry>& extra = {}) {
  ClearUserStore();
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
  ASSERT_TRUE(WriteUserPackage(kVersion, {{FixturePath("fake_kernel_34.dll"), "zandor.dll"}}));
  const std::string folder = UserPackageFolder(kVersion);
  PackageManifest manifest = MakeManifest(kVersion, {EntryForFile(folder, "zandor.dll")});
  manifest.entries.insert(manifest.entries.end(), extra.begin(), extra.end());
  ASSERT_TRUE(WriteManifest(folder, manifest));
}

struct Store {
  ~Store() { ClearUserStore(); }
};

TEST(Integrity, DeviceNamesInTheManifestNeverHangTheHost) {
  Store store;
  // Listed after the kernel, so that only the name check stands between the start and the device.
  const char* names[] = {"AUX", "aux", "COM1", "COM1 ", "AUX.dll", "sub\\com1.dll",
                         "CON", "NUL.txt", "LPT1", "CONOUT$", "COM2 .dll", "aux\\zandor.dll"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    WritePackage({ManifestEntry{.name = name, .size = 0, .version = 0}});
    const HostRun run = RunHostWithin({}, kStartLimitMs);
    EXPECT_TRUE(run.finished) << "the host hung: " << run.output;
    if (!run.finished) continue;
    EXPECT_EQ(OutputLine(run.output, "kernel: "), InstalledKernel()) << run.output;
    EXPECT_EQ(ReadStrategyText(), "0");  // so later starts do not try again
  }
}

// A manifest vouches for the kernel only by listing it: otherwise whatever zandor.dll the folder
// holds would be bound unchecked.
TEST(Integrity, TheKernelBindsOnlyWhenTheManifestListsIt) {
  Store store;
  struct Row {
    const char* what;
    std::uint32_t version;
    void (*change)(std::vector<std::uint8_t>& payload);  // the plain manifest listing the kernel
    bool updated;
  } rows[] = {
      {"no entries", kVersion, [](std::vector<std::uint8_t>& p) { p = WriteManifestPayload(MakeManifest(kVersion)); },
       false},
      // Format, version, an empty label's length, the header block: the entry count follows.
      {"entry count 1 turned 0 by one bit", kVersion, [](std::vector<std::uint8_t>& p) { p[25] ^= 1; }, false},
      {"another format byte at version 0", 0, [](std::vector<std::uint8_t>& p) { p = {1, 0, 0, 0, 0}; }, false},
      {"the kernel listed in capitals", kVersion,
       [](std::vector<std::uint8_t>& p) { std::copy_n("ZANDOR.DLL", 10, p.begin() + 33); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ClearUserStore();
    ASSERT_TRUE(WriteUserSettings(1, std::int32_t(row.version), 0, kInstalledWord));
    ASSERT_TRUE(WriteUserPackage(row.version, {{FixturePath("fake_kernel_34.dll"), "zandor.dll"}}));
    const std::string folder = UserPackageFolder(row.version);
    std::vector<std::uint8_t> payload =
        WriteManifestPayload(MakeManifest(row.version, {EntryForFile(folder, "zandor.dll")}));
    row.change(payload);
    ASSERT_TRUE(WriteManifestBytes(folder, payload, row.version));

    const HostRun run = RunHostWithin({}, kStartLimitMs);
    ASSERT_TRUE(run.finished) << run.output;
    // The kernel is loaded by the name the manifest lists.
    EXPECT_EQ(OutputLine(run.output, "kernel: "), row.updated ? folder + "ZANDOR.DLL" : InstalledKernel())
        << run.output;
    EXPECT_EQ(ReadStrategyText(), row.updated ? "1" : "0");
  }
}

TEST(Integrity, AnUpdateThatCannotLoadGivesTheInstalledKernelAndSwitchesOff) {
  Store store;
  WritePackage();
  // Another machine type: the version resource, size and digest still pass, the loader refuses.
  const std::string path = PackageKernel();
  std::vector<std::uint8_t> image = ReadFileBytes(path);
  ASSERT_GT(image.size(), 0x40u);
  const std::uint32_t pe = image[0x3C] | image[0x3D] << 8 | image[0x3E] << 16 | std::uint32_t(image[0x3F]) << 24;
  ASSERT_LT(pe + 6, image.size());
  image[pe + 4] = 0x64;  // IMAGE_FILE_MACHINE_AMD64, 0x8664
  image[pe + 5] = 0x86;
  ASSERT_TRUE(WriteFileBytes(path, image));
  const std::string folder = UserPackageFolder(kVersion);
  ASSERT_TRUE(WriteManifest(folder, MakeManifest(kVersion, {EntryForFile(folder, "zandor.dll")})));

  const HostRun run = RunHostWithin({}, kStartLimitMs);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(OutputLine(run.output, "kernel: "), InstalledKernel()) << run.output;
  EXPECT_EQ(OutputLine(run.output, "kernel variant: "), kInstalledVariant) << run.output;
  EXPECT_EQ(ReadStrategyText(), "0");
}

// Starts a program of the tests from beside this test; Finish waits for it.
PROCESS_INFORMATION StartProgram(const char* program, const std::vector<std::string>& arguments) {
  std::string command(1, '"');
  command.append(ExeFolder()).append(program).append(".exe\"");
  for (const std::string& word : arguments) command.append(" \"").append(word).append(1, '"');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  return process;
}

// The program's exit code once it has ended within limitMs, closing its handles; -1 when it had to
// be stopped.
long Finish(const PROCESS_INFORMATION& process, unsigned limitMs) {
  DWORD code = 0;
  const bool ended = WaitForSingleObject(process.hProcess, limitMs) == WAIT_OBJECT_0 &&
                     GetExitCodeProcess(process.hProcess, &code);
  if (!ended) TerminateProcess(process.hProcess, 1);
  const UniqueObject ownedProcess(process.hProcess), ownedThread(process.hThread);
  return ended ? long(code) : -1;
}

// Starts hosts, asking for the update before each, until the racing program has ended or
// maxStarts have run.
struct RaceCount {
  int starts = 0, updated = 0, unverified = 0;
};
RaceCount CountStartsDuring(const PROCESS_INFORMATION& racer, int maxStarts) {
  const std::string settingsPath = UserKernelStore() + "kernel.ini";
  const std::string settings = FileText(settingsPath);  // as WritePackage asked for the update
  RaceCount count;
  while (count.starts < maxStarts && WaitForSingleObject(racer.hProcess, 0) == WAIT_TIMEOUT) {
    // A start that saw the other bytes switched the strategy off: ask for the update again, without
    // creating any folder or file, for a swapper that has renamed the store aside must find its
    // name free to put it back, and the empty store a start may have made there must stay empty
    // for the swapper to remove it. A write that finds no kernel.ini just leaves this start's
    // settings.
    if (const UniqueFile file(CreateFileA(settingsPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                          TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        file) {
      DWORD written = 0;
      WriteFile(file.get(), settings.data(), DWORD(settings.size()), &written, nullptr);
    }
    const HostRun run = RunHostWithin({}, kStartLimitMs);
    EXPECT_TRUE(run.finished) << run.output;
    if (!run.finished) break;
    ++count.starts;
    if (OutputLine(run.output, "kernel: ") != PackageKernel()) continue;
    // The package's path with the installed kernel's variant: bytes that were not verified.
    if (OutputLine(run.output, "kernel variant: ") == kUpdateVariant) {
      ++count.updated;
    } else {
      ++count.unverified;
    }
  }
  return count;
}

TEST(Integrity, AnUpdaterRacingTheStartNeverGetsOtherBytesBound) {
  Store store;
  WritePackage();
  // The updater puts the installed kernel's bytes and the verified ones in turn in the package's
  // place.
  constexpr unsigned kRaceMs = 5000;
  constexpr int kMaxStarts = 100;
  // Waits of up to about one verification's length, so that many starts see the verified bytes
  // throughout their check and a replacement lands soon after it.
  constexpr unsigned kMaxPauseMs = 15;
  // A busy machine fits few starts into one race, and about half of them meet the other bytes:
  // the race runs again, a bounded number of times, until enough starts were made.
  constexpr int kMinStarts = 10, kMaxRaces = 4;
  RaceCount count;
  for (int race = 0; race < kMaxRaces && count.starts < kMinStarts; ++race) {
    const PROCESS_INFORMATION updater =
        StartProgram("racing_updater", {PackageKernel(), FixturePath("fake_kernel_33.dll"),
                                        FixturePath("fake_kernel_34.dll"), std::to_string(kRaceMs),
                                        std::to_string(kMaxPauseMs)});
    ASSERT_NE(updater.hProcess, nullptr);
    const RaceCount round = CountStartsDuring(updater, kMaxStarts - count.starts);
    // Exit code 0: the updater did replace the kernel, so the race ran.
    EXPECT_EQ(Finish(updater, kRaceMs + kStartLimitMs), 0);
    count.starts += round.starts;
    count.updated += round.updated;
    count.unverified += round.unverified;
  }

  std::printf("host starts %d, bound the update %d, bound unverified bytes %d\n", count.starts, count.updated,
              count.unverified);
  EXPECT_EQ(count.unverified, 0) << "of " << count.starts << " starts";
  // Starts with the verified bytes in place did bind them.
  EXPECT_GT(count.updated, 0) << count.starts << " starts";
}

// An updater that renames a folder on the package's path aside and puts another in its place,
// whose kernel has the installed kernel's bytes under the same manifest: every level, from the
// package folder up to the vendor's, is held while a start checks and loads, so a start binds the
// verified bytes or, having checked the other folder, none. (The user's profile above is not held:
// no updater renames it.)
TEST(Integrity, AnUpdaterSwappingAFolderOnThePathNeverGetsOtherBytesBound) {
  Store store;
  constexpr unsigned kRaceMs = 4000;
  constexpr int kMaxStarts = 80;
  constexpr unsigned kMaxPauseMs = 15;
  const std::string package = UserPackageFolder(kVersion);
  const std::string kernelStore = UserKernelStore();
  const std::string product = kernelStore.substr(0, kernelStore.find_last_of('\\', kernelStore.size() - 2) + 1);
  for (std::string level : {package, kernelStore, product, UserVendorFolder()}) {
    level.pop_back();  // the folder itself, without its separator
    SCOPED_TRACE(level);
    WritePackage();
    const std::string other = level + ".other", aside = level + ".aside";
    RemoveOnExit removeOther{other}, removeAside{aside};
    // The same folders below the level, with the other kernel beside a copy of the manifest.
    const std::string otherPackage = other + package.substr(level.size());
    ASSERT_TRUE(MakeDirectories(otherPackage));
    ASSERT_TRUE(CopyFileA(FixturePath("fake_kernel_33.dll").c_str(), (otherPackage + "zandor.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((package + "fileinfo.dat").c_str(), (otherPackage + "fileinfo.dat").c_str(), FALSE));
    if (kernelStore.size() > level.size()) {
      const std::string otherSettings = other + kernelStore.substr(level.size()) + "kernel.ini";
      ASSERT_TRUE(CopyFileA((kernelStore + "kernel.ini").c_str(), otherSettings.c_str(), FALSE));
    }

    const PROCESS_INFORMATION swapper =
        StartProgram("folder_swapper", {level, other, aside, std::to_string(kRaceMs), std::to_string(kMaxPauseMs)});
    ASSERT_NE(swapper.hProcess, nullptr);
    const RaceCount count = CountStartsDuring(swapper, kMaxStarts);
    // Exit code 0: the swapper did swap and put everything back, so the race ran.
    EXPECT_EQ(Finish(swapper, kRaceMs + 2 * kStartLimitMs), 0);

    std::printf("%s: host starts %d, bound the update %d, bound unverified bytes %d\n", level.c_str(), count.starts,
                count.updated, count.unverified);
    EXPECT_EQ(count.unverified, 0) << "of " << count.starts << " starts";
    EXPECT_GT(count.updated, 0) << count.starts << " starts";
  }
}

// On a case-sensitive folder "ZANDOR.DLL" and "zandor.dll" are two files: the one the manifest
// lists is the one checked, so it must be the one loaded. Wine keeps both when they were created
// from the Linux side, as the build lays them out beside this test.
TEST(Integrity, TheKernelLoadedIsTheFileTheManifestNames) {
  Store store;
  ClearUserStore();
  ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
  const std::string folder = UserPackageFolder(kVersion);
  const std::string laidOut = ExeFolder() + "case_pair";
  // The layout is moved in whole, for a copy made from here would merge the two names into one.
  ASSERT_TRUE(MoveFileExA(laidOut.c_str(), folder.substr(0, folder.size() - 1).c_str(), 0))
      << "the build lays out " << laidOut << " before this test";
  // The capitals hold the update; the planted lower-case file the installed kernel's bytes.
  ASSERT_TRUE(WriteManifest(folder, MakeManifest(kVersion, {EntryForFile(folder, "ZANDOR.DLL")})));

  const HostRun run = RunHostWithin({}, kStartLimitMs);
  ASSERT_TRUE(run.finished) << run.output;
  EXPECT_EQ(OutputLine(run.output, "kernel variant: "), kUpdateVariant) << run.output;
  EXPECT_EQ(ReadStrategyText(), "1");
}

}  // namespace
}  // namespace zx::test
