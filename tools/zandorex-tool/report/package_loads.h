// What an updated kernel will load, as pack, verify and explain show it: each import of the kernel
// and of each listed library it reaches, and where the loader takes it from.
#pragma once
#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "package_libraries.h"
#include "package_manifest.h"
#include "report_json.h"

namespace zx::tool {

struct ImportLine {
  std::string module;  // the listed file that imports it
  std::string name;
  ImportKind kind = ImportKind::Import;
  bool inPackage = false;  // the listed, verified copy; otherwise the host's folder or the system
  bool listedNoImage = false;  // a listed file of that name that is no PE image, so never loaded
};

struct PackageLoads {
  std::vector<ImportLine> imports;
  // Files in the package folder that are not listed but carry a name one of those imports takes
  // from the host's folder or the system: "warning: ..." lines.
  std::vector<std::string> warnings;
};

// The kernel first, then the listed libraries in the order they are loaded. folder ends with the
// separator; it is listed to find unlisted files of imported names.
PackageLoads DescribePackageLoads(const std::string& folder, const std::vector<ManifestEntry>& entries,
                                  std::size_t kernelEntry, const std::vector<ModuleImports>& modules,
                                  const LibraryPlan& plan);

// "imports of NAME:" and one indented line per import, then the warnings.
void WritePackageLoads(std::ostream& out, const PackageLoads& loads);
// "imports": [{module, name, kind, from}] and "warnings": [...], in an open object.
void WritePackageLoadsJson(JsonWriter& json, const PackageLoads& loads);

}  // namespace zx::tool
