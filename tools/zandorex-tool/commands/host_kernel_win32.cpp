// The installed kernel beside a host on Windows: the host's whole full path, as the loader knows the
// module, then the library's own derivation from its folder.
#include <windows.h>

#include <string>

#include "ansi_text.h"
#include "host_kernel.h"
#include "kernel_locations.h"

namespace zx::tool {

std::string InstalledKernelOfHost(const std::string& host) {
  // GetFullPathNameA answers a buffer too small with the size it needs; a path longer than any
  // Windows has, or one that keeps growing, gives no folder rather than a cut one.
  std::string full(MAX_PATH + 1, '\0');
  for (int tries = 0; tries < 3; ++tries) {
    const DWORD n = GetFullPathNameA(host.c_str(), DWORD(full.size()), full.data(), nullptr);
    if (n == 0 || n > kModulePathMaxBytes) return {};
    if (n < full.size()) {
      full.resize(n);
      return DefaultKernelPathFromFolder(ExecutableFolder(full, ProcessCodePage().isLeadByte));
    }
    full.assign(std::size_t(n) + 1, '\0');
  }
  return {};
}

std::string HostPathProblem(const std::string& installed) {
  if (installed.empty()) return "the host's full path cannot be formed whole";
  if (LoaderTakesPath(installed, ProcessCodePage())) return {};
  return installed + " is " + std::to_string(ToUtf16(installed, ProcessCodePage()).size()) +
         " characters long, more than the " + std::to_string(kLoaderPathMaxChars) + " the loader takes";
}

}  // namespace zx::tool
