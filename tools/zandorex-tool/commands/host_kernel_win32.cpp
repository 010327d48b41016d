// The installed kernel beside a host on Windows: the host's full path, as the loader knows the
// module, then the library's own derivation from its folder.
#include <windows.h>
#include <shlwapi.h>

#include <array>

#include "host_kernel.h"
#include "kernel_locations.h"

namespace zx::tool {

std::string InstalledKernelOfHost(const std::string& host) {
  std::array<char, MAX_PATH + 1> full{};
  const DWORD n = GetFullPathNameA(host.c_str(), MAX_PATH, full.data(), nullptr);
  if (n == 0 || n >= MAX_PATH) return DefaultKernelPathFromFolder({});
  PathRemoveFileSpecA(full.data());
  return DefaultKernelPathFromFolder(full.data());
}

}  // namespace zx::tool
