#include "package_loads.h"

#include "ascii_case.h"
#include "report_text.h"
#include "store_files.h"

namespace zx::tool {
namespace {

const char* KindName(ImportKind kind) {
  switch (kind) {
    case ImportKind::Import: return "import";
    case ImportKind::Delay: return "delay";
    case ImportKind::Forwarder: return "forwarder";
  }
  return "import";
}

const char* KindNote(ImportKind kind) {
  switch (kind) {
    case ImportKind::Import: return "";
    case ImportKind::Delay: return " (delay-load)";
    case ImportKind::Forwarder: return " (export forwarder)";
  }
  return "";
}

bool IsTopLevel(const std::string& name) { return name.find_first_of("\\/") == std::string::npos; }

}  // namespace

PackageLoads DescribePackageLoads(const std::string& folder, const std::vector<ManifestEntry>& entries,
                                  std::size_t kernelEntry, const std::vector<ModuleImports>& modules,
                                  const LibraryPlan& plan) {
  PackageLoads loads;
  if (kernelEntry >= entries.size() || modules.size() != entries.size()) return loads;
  const AnsiCodePage codePage = ProcessCodePage();
  std::vector<std::size_t> order{kernelEntry};
  order.insert(order.end(), plan.preload.rbegin(), plan.preload.rend());
  for (const std::size_t module : order) {
    for (const PeImport& import : modules[module].names) {
      ImportLine line{entries[module].name, import.name, import.kind};
      line.inPackage = ListedLibraryOf(entries, modules, import.name, codePage) < entries.size();
      for (std::size_t i = 0; !line.inPackage && i < entries.size(); ++i) {
        if (IsTopLevel(entries[i].name) && EqualIgnoringAsciiCase(entries[i].name, import.name)) line.listedNoImage = true;
      }
      loads.imports.push_back(std::move(line));
    }
  }
  // A file planted beside the kernel does nothing, but a reader of the folder should know that.
  std::vector<std::string> files;
  std::string error;
  if (!ListFilesBelow(folder, files, error)) return loads;
  for (const std::string& file : files) {
    if (!IsTopLevel(file)) continue;
    bool listed = false;
    for (const ManifestEntry& entry : entries) listed = listed || EqualIgnoringAsciiCase(entry.name, file);
    if (listed) continue;
    for (const ImportLine& line : loads.imports) {
      if (!line.inPackage && EqualIgnoringAsciiCase(line.name, file)) {
        loads.warnings.push_back(Shown(file) + " in the package folder is not listed: not verified; never loaded (" +
                                 Shown(line.module) + " imports " + Shown(line.name) +
                                 " from the host's folder or the system)");
        break;
      }
    }
  }
  return loads;
}

void WritePackageLoads(std::ostream& out, const PackageLoads& loads) {
  const std::string* module = nullptr;
  for (const ImportLine& line : loads.imports) {
    if (module == nullptr || *module != line.module) {
      module = &line.module;
      out << "imports of " << Shown(line.module) << ":\n";
    }
    out << "  " << Shown(line.name) << KindNote(line.kind) << ": "
        << (line.inPackage ? "in the package" : "from the host's folder or the system")
        << (line.listedNoImage ? " (the listed file of that name is no PE image, so it is never loaded)" : "") << "\n";
  }
  for (const std::string& warning : loads.warnings) out << "warning: " << warning << "\n";
}

void WritePackageLoadsJson(JsonWriter& json, const PackageLoads& loads) {
  json.OpenArray("imports");
  for (const ImportLine& line : loads.imports) {
    json.OpenObject().String("module", line.module).String("name", line.name).String("kind", KindName(line.kind))
        .String("from", line.inPackage ? "package" : "host-or-system").Close();
  }
  json.Close().OpenArray("warnings");
  for (const std::string& warning : loads.warnings) json.String("", warning);
  json.Close();
}

}  // namespace zx::tool
