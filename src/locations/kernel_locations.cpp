#include "kernel_locations.h"

#include <string>

namespace zx {
namespace {

bool EndsWithBackslash(std::string_view text, LeadByteRule lead) {
  const std::size_t last = FindLastSeparator(text, lead);
  return last != std::string_view::npos && last + 1 == text.size() && text[last] == '\\';
}

}  // namespace

std::string StoreDirectoryFromAppData(std::string_view appData, std::string_view productKey,
                                      std::string_view kernelFolderName, LeadByteRule lead) {
  // An unknown or overlong app-data folder gives no store at all, rather than a cut path that
  // would name some other folder.
  if (appData.empty() || CharacterCount(appData, lead) > kAppDataMaxChars) return {};
  std::string dir(appData);
  // "x表" ends in the byte 0x5C without ending in a backslash: the separator is still needed.
  if (!EndsWithBackslash(dir, lead)) dir += '\\';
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

std::string ExecutableFolder(std::string_view exePath, LeadByteRule lead) {
  const std::size_t last = FindLastSeparator(exePath, lead);
  if (last == std::string_view::npos) return {};
  // "C:\host.exe" and "\host.exe" keep the root's separator; "C:\Apps\host.exe" loses its own.
  const bool root = last == 0 || (last == 2 && exePath[1] == ':');
  return std::string(exePath.substr(0, root ? last + 1 : last));
}

std::string DefaultKernelPathFromFolder(std::string_view exeFolder) {
  // Whole or not at all: a cut suffix, or a cut folder, would name another file or folder.
  if (exeFolder.empty()) return {};
  std::string path(exeFolder);
  path += kDefaultKernelSuffix;
  return path;
}

bool LoaderTakesPath(std::string_view path, const AnsiCodePage& codePage) {
  return ToUtf16(path, codePage).size() <= kLoaderPathMaxChars;
}

}  // namespace zx
