#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <array>
#include <string>

#include "kernel_locations.h"

namespace zx {
namespace {

// The last store directory formed, kept so that a debugger or a dump of the host shows which store
// this load used. Only ever replaced, never read back in place of a fresh computation; callers hold
// the API lock, which is all the protection it needs.
std::string g_lastStoreDirectory;

std::string StoreDirectory(std::string_view productKey, std::string_view kernelFolderName, BOOL createAppData) {
  std::array<char, kAppDataBufferChars> appData{};
  // A failing call leaves the buffer empty, which gives the empty store below.
  SHGetSpecialFolderPathA(nullptr, appData.data(), CSIDL_APPDATA, createAppData);
  appData.back() = '\0';
  return StoreDirectoryFromAppData(appData.data(), productKey, kernelFolderName, ProcessCodePage().isLeadByte);
}

}  // namespace

std::string GetKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName) {
  std::string dir = StoreDirectory(productKey, kernelFolderName, TRUE);
  if (dir.empty()) return dir;
  // Makes only the last level: a store whose vendor or product folder is missing stays absent.
  CreateDirectoryA(dir.c_str(), nullptr);
  g_lastStoreDirectory = dir;
  return dir;
}

std::string FindKernelStoreDirectory(std::string_view productKey, std::string_view kernelFolderName) {
  return StoreDirectory(productKey, kernelFolderName, FALSE);
}

std::string GetDefaultKernelPath() {
  // The host executable's folder, never this library's: the installed kernel sits beside the host.
  std::array<char, kModulePathChars + 1> exePath{};
  GetModuleFileNameA(nullptr, exePath.data(), kModulePathChars);
  PathRemoveFileSpecA(exePath.data());
  return DefaultKernelPathFromFolder(exePath.data());
}

}  // namespace zx
