#include "host_kernel.h"

#include "store_files.h"

namespace zx::tool {

std::string HostProblem(const std::string& host) {
  if (!PathExists(host)) return "--host " + host + ": no such file; give the host executable";
  if (FolderExists(host)) return "--host " + host + " is a folder; give the host executable in it";
  return {};
}

}  // namespace zx::tool
