// The installed kernel of a host executable, as the library forms it from its own host's folder.
#pragma once
#include <string>

namespace zx::tool {

// zandor.dll beside host; on Windows host is made absolute first, as the loader names the module.
std::string InstalledKernelOfHost(const std::string& host);
// Why host cannot be the host executable (not there, or a folder), "" when it can.
std::string HostProblem(const std::string& host);

}  // namespace zx::tool
