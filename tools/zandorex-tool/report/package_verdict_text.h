// One line saying whether a package passed and, if not, at which check and which file.
#pragma once
#include <string>

#include "package_verification.h"

namespace zx::tool {

// True for the checks made on one listed file, where verdict.entry names the file.
bool IsFileCheck(PackageCheck check);
// A package that another program held is described as not checked, never as failing.
std::string DescribeVerdict(const PackageVerdict& verdict, const std::string& manifestPath);

}  // namespace zx::tool
