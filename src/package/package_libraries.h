// Which listed libraries of a package the kernel reaches, and in which order they are loaded: the
// libraries come only from what was verified, or from where the installed kernel's come from,
// never from an unlisted file that lies in the package folder.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_text.h"
#include "package_manifest.h"
#include "pe_imports.h"

namespace zx {

// What one listed file makes the loader load.
struct ModuleImports {
  bool image = false;  // a PE image whose tables were read; anything else is never loaded
  std::vector<PeImport> names;
};

// The listed libraries to load before the kernel, as indices of the manifest's entries, each
// after every listed library it imports (leaves first); the kernel is not among them. For a cycle
// among the listed libraries the kernel reaches: cycle holds it, its first entry again at its end,
// and preload is empty.
struct LibraryPlan {
  std::vector<std::size_t> preload;
  std::vector<std::size_t> cycle;
  bool hasCycle() const { return !cycle.empty(); }
};

// The last path element of a listed name.
std::string BaseName(std::string_view name, const AnsiCodePage& codePage);

// A name the loader takes from the system whatever a package folder holds: a known DLL (mapped
// from the system's own section for every process) or an API-set name (api-ms-win-*,
// ext-ms-win-*), compared without regard to case. Listing one vouches for a file that never runs.
bool IsSystemLibraryName(std::string_view baseName);

// The entry an imported module name is loaded from: a listed PE image at the package's top level
// of that name (without regard to case), or entries.size() when the name comes from the host's
// folder or the system.
std::size_t ListedLibraryOf(const std::vector<ManifestEntry>& entries, const std::vector<ModuleImports>& modules,
                            std::string_view importName, const AnsiCodePage& codePage);

// Follows the imports, delay-load imports and forwarders of the kernel (entry kernelEntry), then
// those of each listed library it reaches. modules has one element per entry.
LibraryPlan PlanPackageLibraries(const std::vector<ManifestEntry>& entries, std::size_t kernelEntry,
                                 const std::vector<ModuleImports>& modules, const AnsiCodePage& codePage);

}  // namespace zx
