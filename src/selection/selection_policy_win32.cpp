#include <string>

#include "file_facts.h"
#include "judged_settings.h"
#include "kernel_locations.h"
#include "kernel_settings.h"
#include "manifest_key.h"
#include "package_verification.h"
#include "selection_policy.h"

namespace zx {
namespace {

void SwitchStrategyOff(KernelSettings& settings) {
  WriteOverJudgedSettings(settings, kJudgedKeys, {{kStrategyKey, 0}});
}

}  // namespace

std::string SelectKernelPath(KernelSettings& settings, const std::string& store, FilePins& pins,
                             bool& countedStart, std::vector<PackageLibrary>& libraries) {
  countedStart = false;
  libraries.clear();
  const SelectionSettings s = ReadSelectionSettings(settings);
  // A missing installed kernel, or one without a version resource, leaves the version word 0.
  FileVersion installed;
  ReadFileVersion(GetDefaultKernelPath(), installed);
  std::string kernelName;  // as the passing package lists it
  const SelectionDecision d = DecideKernel(s, installed.build, [&](std::uint32_t version, bool reject) {
    const PackageVerdict verdict =
        VerifyKernelPackage(store, version, reject, kBuildManifestKey, &pins, BuiltInPackageSigning());
    if (verdict.passed()) {
      kernelName = verdict.manifest.entries[verdict.kernelEntry].name;
      for (std::size_t entry : verdict.libraries.preload) {
        const std::string& name = verdict.manifest.entries[entry].name;
        libraries.push_back({PackageFolder(store, version) + name, name});
      }
    }
    return PackageOutcomeOf(verdict);
  });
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
    // Counted before the load, since a kernel that crashes the host leaves no later moment.
    const JudgedWrite w = WriteOverJudgedSettings(settings, kJudgedKeys, {{kFailedStartsKey, NextFailedStarts(s)}});
    if (w == JudgedWrite::Failed) {
      libraries.clear();
      pins.Release();
      return {};
    }
    // Changed: an install or another start has written since this start read; this start binds
    // what it judged, as one a moment earlier would have, and leaves the new count alone.
    countedStart = w == JudgedWrite::Written;
  }
  // The very file that was pinned and verified, named as the manifest lists it.
  return UpdatedKernelPath(store, static_cast<std::uint32_t>(s.version), kernelName);
}

KernelChoice ResolveKernelPath() {
  KernelChoice choice;
  // Without a store every settings and package path would be relative (a bare kernel.ini is looked
  // up in the Windows directory, a package folder in the current one), so nothing is read,
  // verified or written and the installed kernel is bound. Everything below uses this one store.
  const std::string store = GetKernelStoreDirectory(kProductKey, kKernelFolderName);
  // A settings file that cannot be read, or is too large to be a real one, is not judged: the
  // installed kernel, and nothing written over it.
  if (!store.empty() && choice.settings.LoadFrom(store + kSettingsFileName)) {
    choice.path = SelectKernelPath(choice.settings, store, choice.pins, choice.countedStart, choice.libraries);
  }
  choice.updated = !choice.path.empty();
  if (!choice.updated) choice.path = GetDefaultKernelPath();
  return choice;
}

std::string RefuseUpdatedKernel(KernelChoice& choice) {
  choice.pins.Release();
  choice.libraries.clear();
  SwitchStrategyOff(choice.settings);
  choice.updated = false;
  choice.countedStart = false;
  choice.path = GetDefaultKernelPath();
  return choice.path;
}

bool MarkStartGood(KernelSettings& judged) {
  return WriteOverJudgedSettings(judged, kJudgedKeys, {{kFailedStartsKey, 0}}) == JudgedWrite::Written;
}

}  // namespace zx
