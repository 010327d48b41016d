// Where the current user's kernel store is, found with the shell independently of the product, so
// that tests notice when the product looks somewhere else.
#include <windows.h>
#include <shlobj.h>

#include "package_builder.h"

namespace zx::test {

std::string UserAppDataFolder() {
  char buffer[MAX_PATH] = {};
  SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, TRUE);
  return buffer;
}

std::string UserKernelStore() {
  std::string store = UserAppDataFolder();
  if (store.empty()) return store;
  if (store.back() != '\\') store += '\\';
  return store + "Velmora\\VELTRA\\ZandorKernel\\";
}

std::string UserPackageFolder(std::uint32_t version) {
  return UserKernelStore() + std::to_string(version) + '\\';
}

}  // namespace zx::test
