#include <string>
#include <utility>
#include <vector>

#include "file_facts.h"
#include "judged_settings.h"
#include "kernel_locations.h"
#include "kernel_settings.h"
#include "manifest_key.h"
#include "package_verification.h"
#include "running_starts_win32.h"
#include "selection_policy.h"
#include "settings_lock.h"

namespace zx {
namespace {

void SwitchStrategyOff(KernelSettings& settings) {
  WriteOverJudgedSettings(settings, kJudgedKeys, {{kStrategyKey, 0}});
}

}  // namespace

std::string SelectKernelPath(KernelSettings& settings, const std::string& store, FilePins& pins,
                             CountedStart& counted, std::vector<PackageLibrary>& libraries) {
  counted = {};
  libraries.clear();
  const SelectionSettings s = ReadSelectionSettings(settings);
  // A missing installed kernel, or one without a version resource, leaves the version word 0.
  FileVersion installed;
  ReadFileVersion(GetDefaultKernelPath(), installed);
  // Only a start that would trip the guard looks for players still running: one lookup per count.
  const std::int32_t running =
      CrashGuardTripped(s) ? RunningCountedStarts(settings.path(), s.countedStarts, s.failedStarts) : 0;
  std::string kernelName;  // as the passing package lists it
  const AnsiCodePage codePage = ProcessCodePage();
  const SelectionDecision d = DecideKernel(
      s, installed.build,
      [&](std::uint32_t version, bool reject) {
        // A package this host can neither open nor load by its path may well be sound: nothing is
        // known of it here, so nothing is written, as for a package another program holds.
        if (!LoaderTakesPath(PackageFolder(store, version) + kManifestFileName, codePage)) return PackageOutcome::Held;
        const PackageVerdict verdict =
            VerifyKernelPackage(store, version, reject, kBuildManifestKey, &pins, BuiltInPackageSigning());
        if (verdict.passed()) {
          kernelName = verdict.manifest.entries[verdict.kernelEntry].name;
          for (std::size_t entry : verdict.libraries.preload) {
            const std::string& name = verdict.manifest.entries[entry].name;
            libraries.push_back({PackageFolder(store, version) + name, name});
          }
          bool loadable = LoaderTakesPath(UpdatedKernelPath(store, version, kernelName), codePage);
          for (const PackageLibrary& library : libraries) loadable = loadable && LoaderTakesPath(library.path, codePage);
          if (!loadable) return PackageOutcome::Held;
        }
        return PackageOutcomeOf(verdict);
      },
      running);
  // Later starts keep the installed kernel until the settings are written anew; a failed write
  // changes nothing about this start. The write lands only on the settings judged here: an
  // updater that has configured other ones meanwhile keeps them.
  if (d.switchStrategyOff) SwitchStrategyOff(settings);
  if (!d.useUpdated) {
    libraries.clear();
    pins.Release();  // a package that passed but is not used is not held either
    return {};
  }
  if (d.countStart) {
    // Counted before the load, since a kernel that crashes the host leaves no later moment, and on
    // the count the file holds under the lock, so that players starting together are each counted.
    CountedStart count;
    const JudgedWrite w = WriteOverJudgedSettings(settings, kJudgedKeys, [&](const KernelSettings& now) {
      const StartCount c = CountStart(ReadSelectionSettings(now));
      count.number = c.number;
      // Made before the count is written, so that no start finds the count without it.
      count.running = MarkStartRunning(settings.path(), c.number);
      return std::vector<SettingWrite>{{kFailedStartsKey, c.failedStarts}, {kCountedStartsKey, c.number}};
    });
    // Changed: an updater has configured other settings since this start read them; the next
    // start judges those. Failed: the count could not be written.
    if (w != JudgedWrite::Written) {
      libraries.clear();
      pins.Release();
      return {};
    }
    counted = std::move(count);
  }
  // The very file that was pinned and verified, named as the manifest lists it.
  return UpdatedKernelPath(store, static_cast<std::uint32_t>(s.version), kernelName);
}

KernelChoice ResolveKernelPath() {
  KernelChoice choice;
  const AnsiCodePage codePage = ProcessCodePage();
  // The store is judged only for a host whose own kernel has a path the loader takes whole: the
  // installed kernel's version word is read from it, and a path cut or refused would read as
  // version 0 and switch the update off for every host of the user. Such a host binds nothing
  // from the store, and the store is not even created.
  const std::string installed = GetDefaultKernelPath();
  const bool hostNamed = !installed.empty() && LoaderTakesPath(installed, codePage);
  // Without a store every settings and package path would be relative (a bare kernel.ini is looked
  // up in the Windows directory, a package folder in the current one), so nothing is read,
  // verified or written and the installed kernel is bound. Everything below uses this one store;
  // one whose settings and lock files the file functions cannot open counts as none.
  std::string store = hostNamed ? GetKernelStoreDirectory(kProductKey, kKernelFolderName) : std::string();
  if (!LoaderTakesPath(store + kSettingsFileName + kSettingsLockSuffix, codePage)) store.clear();
  // A settings file that cannot be read, is too large to be a real one, or whose lock another
  // program keeps, is not judged: the installed kernel, and nothing written over it. The lock is
  // let go before the package is verified and the kernel loaded, which take far longer.
  if (!store.empty() && choice.settings.LoadLocked(store + kSettingsFileName)) {
    choice.path = SelectKernelPath(choice.settings, store, choice.pins, choice.counted, choice.libraries);
  }
  choice.updated = !choice.path.empty();
  // Empty when the host's own path cannot be had whole: then no kernel at all, never another's.
  if (!choice.updated) choice.path = installed;
  return choice;
}

std::string RefuseUpdatedKernel(KernelChoice& choice) {
  choice.pins.Release();
  choice.libraries.clear();
  SwitchStrategyOff(choice.settings);
  choice.updated = false;
  choice.counted = {};
  choice.path = GetDefaultKernelPath();
  return choice.path;
}

bool MarkStartGood(KernelSettings& judged, std::int32_t number) {
  return WriteOverJudgedSettings(judged, kJudgedKeys, [number](const KernelSettings& now) {
           const SelectionSettings s = ReadSelectionSettings(now);
           const std::int32_t after = FailedStartsAfterGoodStart(s, number);
           if (after == s.failedStarts) return std::vector<SettingWrite>{};
           return std::vector<SettingWrite>{{kFailedStartsKey, after}};
         }) == JudgedWrite::Written;
}

}  // namespace zx
