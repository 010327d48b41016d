#include "kernel_locations.h"

#include <string>

namespace zx {

std::string StoreDirectoryFromAppData(std::string_view appData, std::string_view productKey,
                                      std::string_view kernelFolderName) {
  // An unknown or overlong app-data folder gives no store at all, rather than a cut path that
  // would name some other folder.
  if (appData.empty() || appData.size() > kAppDataMaxChars) return {};
  std::string dir(appData);
  if (dir.back() != '\\') dir += '\\';
  dir += kVendorPrefix;
  dir += productKey;
  dir += kernelFolderName;
  return dir;
}

std::string PackageFolder(std::string_view storeDir, std::uint32_t version) {
  std::string folder(storeDir);
  folder += std::to_string(version);
  folder += '\\';
  return folder;
}

std::string UpdatedKernelPath(std::string_view storeDir, std::uint32_t version, std::string_view listedName) {
  return PackageFolder(storeDir, version) += listedName;
}

std::string DefaultKernelPathFromFolder(std::string_view exeFolder) {
  // The loader sees at most a MAX_PATH-sized path; the suffix is cut rather than overflowing it.
  std::string path(exeFolder);
  path += kDefaultKernelSuffix;
  if (path.size() > kModulePathChars) path.resize(kModulePathChars);
  return path;
}

}  // namespace zx
