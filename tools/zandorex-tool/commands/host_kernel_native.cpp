// The installed kernel beside a host on a build server: the host's folder as given.
#include "host_kernel.h"
#include "kernel_locations.h"

namespace zx::tool {

std::string InstalledKernelOfHost(const std::string& host) {
  const std::size_t sep = host.find_last_of("\\/");
  return (sep == std::string::npos ? std::string() : host.substr(0, sep + 1)) + kKernelFileName;
}

std::string HostPathProblem(const std::string&) { return {}; }  // a build server names no Windows host

}  // namespace zx::tool
