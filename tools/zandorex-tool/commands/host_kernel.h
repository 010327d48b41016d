// The installed kernel of a host executable, as the library forms it from its own host's folder.
#pragma once
#include <string>

namespace zx::tool {

// zandor.dll beside host; on Windows host is made absolute first, as the loader names the module,
// and the path is "" when it cannot be formed whole.
std::string InstalledKernelOfHost(const std::string& host);
// Why the library binds nothing from the store for a host whose installed kernel is at installed:
// its path cannot be formed, or is longer than the loader takes; "" when it binds as usual.
std::string HostPathProblem(const std::string& installed);

}  // namespace zx::tool
