// The package of one kernel version in the current user's kernel store.
#include "kernel_locations.h"
#include "manifest_key.h"
#include "package_verification.h"

namespace zx {

bool VerifyKernelPackage(std::uint32_t version, bool reject) {
  const std::string store = GetKernelStoreDirectory(kProductKey, kKernelFolderName);
  return VerifyPackageFolder(PackageFolder(store, version), version, reject, kBuildManifestKey).passed();
}

}  // namespace zx
