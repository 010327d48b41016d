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
    EXPECT_EQ(OutputLine(run.output, "kernel: "), row.updated ? folder + "zandor.dll" : InstalledKernel())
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

// Starts racing_updater from beside this test; the caller waits for it and closes the handles.
PROCESS_INFORMATION StartUpdater(const std::vector<std::string>& arguments) {
  std::string command(1, '"');
  command.append(ExeFolder()).append("racing_updater.exe\"");
  for (const std::string& word : arguments) command.append(" \"").append(word).append(1, '"');
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
  return process;
}

TEST(Integrity, AnUpdaterRacingTheStartNeverGetsOtherBytesBound) {
  Store store;
  WritePackage();
  // The updater puts the installed kernel's bytes and the verified ones in turn in the package's
  // place; a start that binds the package's path with the installed kernel's variant has bound
  // bytes that were not verified.
  constexpr unsigned kRaceMs = 5000;
  constexpr int kMaxStarts = 100;
  // Waits of up to about one verification's length, so that many starts see the verified bytes
  // throughout their check and a replacement lands soon after it.
  constexpr unsigned kMaxPauseMs = 15;
  const PROCESS_INFORMATION updater = StartUpdater(
      {PackageKernel(), FixturePath("fake_kernel_33.dll"), FixturePath("fake_kernel_34.dll"), std::to_string(kRaceMs),
       std::to_string(kMaxPauseMs)});
  ASSERT_NE(updater.hProcess, nullptr);

  int starts = 0, updated = 0, unverified = 0;
  while (starts < kMaxStarts && WaitForSingleObject(updater.hProcess, 0) == WAIT_TIMEOUT) {
    // A start that saw the other bytes switched the strategy off: ask for the update again.
    ASSERT_TRUE(WriteUserSettings(1, kVersion, 0, kInstalledWord));
    const HostRun run = RunHostWithin({}, kStartLimitMs);
    ASSERT_TRUE(run.finished) << run.output;
    ++starts;
    if (OutputLine(run.output, "kernel: ") != PackageKernel()) continue;
    ++updated;
    if (OutputLine(run.output, "kernel variant: ") != kUpdateVariant) ++unverified;
  }
  const bool ended = WaitForSingleObject(updater.hProcess, kRaceMs + kStartLimitMs) == WAIT_OBJECT_0;
  if (!ended) TerminateProcess(updater.hProcess, 1);
  CloseHandle(updater.hProcess);
  CloseHandle(updater.hThread);

  std::printf("host starts %d, bound the update %d, bound unverified bytes %d\n", starts, updated, unverified);
  EXPECT_TRUE(ended);
  EXPECT_EQ(unverified, 0) << "of " << updated << " starts that bound the update, " << starts << " in all";
  // The race must have run: starts with the verified bytes in place did bind them.
  EXPECT_GT(updated, 0) << starts << " starts";
}

}  // namespace
}  // namespace zx::test
