#include <string>

#include "file_facts.h"
#include "kernel_locations.h"
#include "kernel_settings.h"
#include "package_verification.h"
#include "selection_policy.h"

namespace zx {

std::string SelectKernelPath(KernelSettings& settings) {
  const SelectionSettings s = ReadSelectionSettings(settings);
  // A missing installed kernel, or one without a version resource, leaves the version word 0.
  FileVersion installed;
  ReadFileVersion(GetDefaultKernelPath(), installed);
  const SelectionDecision d = DecideKernel(s, installed.build, [](std::uint32_t version, bool reject) {
    return VerifyKernelPackage(version, reject);
  });
  // Later starts keep the installed kernel until the settings are written anew; a failed write
  // changes nothing about this start.
  if (d.switchStrategyOff) settings.SetInt(kKernelSection, kStrategyKey, 0);
  if (!d.useUpdated) return {};
  return PackageFolder(GetKernelStoreDirectory(kProductKey, kKernelFolderName),
                       static_cast<std::uint32_t>(s.version)) +
         kKernelFileName;
}

std::string ResolveKernelPath() {
  // Without a store every settings and package path would be relative (a bare kernel.ini is looked
  // up in the Windows directory, a package folder in the current one), so nothing is read,
  // verified or written and the installed kernel is bound.
  const std::string store = GetKernelStoreDirectory(kProductKey, kKernelFolderName);
  if (store.empty()) return GetDefaultKernelPath();
  KernelSettings settings;
  settings.LoadFrom(store + kSettingsFileName);
  std::string path = SelectKernelPath(settings);
  return path.empty() ? GetDefaultKernelPath() : path;
}

}  // namespace zx
