// What pack and install check of the names a package lists, beyond each name on its own.
#pragma once
#include <string>
#include <vector>

namespace zx::tool {

// Why a package could not be installed with these files listed, "" when it can: a name listed
// twice (ASCII case and / or \\ aside, as the file system sees them) would be copied twice, and
// fileinfo.dat or fileinfo.sig is the package's own manifest or signature, never one of its files.
std::string ListedNamesProblem(const std::vector<std::string>& names);

}  // namespace zx::tool
