#include "package_libraries.h"

#include <functional>

#include "ascii_case.h"

namespace zx {
namespace {

// Known DLLs of the Windows versions a host runs on (the KnownDLLs key of each, and ntdll.dll,
// which every process has): the loader maps these from the system whatever the search finds.
constexpr std::string_view kKnownDlls[] = {
    "advapi32.dll", "clbcatq.dll",  "combase.dll",  "comdlg32.dll", "coml2.dll",    "difxapi.dll",
    "gdi32.dll",    "gdiplus.dll",  "iertutil.dll", "imagehlp.dll", "imm32.dll",    "kernel32.dll",
    "lpk.dll",      "msctf.dll",    "msvcrt.dll",   "normaliz.dll", "nsi.dll",      "ntdll.dll",
    "ole32.dll",    "oleaut32.dll", "psapi.dll",    "rpcrt4.dll",   "sechost.dll",  "setupapi.dll",
    "shcore.dll",   "shell32.dll",  "shlwapi.dll",  "urlmon.dll",   "user32.dll",   "usp10.dll",
    "wininet.dll",  "wldap32.dll",  "wow64.dll",    "wow64cpu.dll", "wow64win.dll", "wowarmhw.dll",
    "ws2_32.dll",   "xtajit.dll",
};
constexpr std::string_view kApiSetPrefixes[] = {"api-ms-win-", "ext-ms-win-"};

enum class Mark { Unvisited, Open, Done };

}  // namespace

std::string BaseName(std::string_view name, const AnsiCodePage& codePage) {
  const std::size_t last = FindLastSeparator(name, codePage.isLeadByte);
  return std::string(last == std::string_view::npos ? name : name.substr(last + 1));
}

bool IsSystemLibraryName(std::string_view baseName) {
  for (std::string_view known : kKnownDlls) {
    if (EqualIgnoringAsciiCase(baseName, known)) return true;
  }
  for (std::string_view prefix : kApiSetPrefixes) {
    if (baseName.size() >= prefix.size() && EqualIgnoringAsciiCase(baseName.substr(0, prefix.size()), prefix)) {
      return true;
    }
  }
  return false;
}

std::size_t ListedLibraryOf(const std::vector<ManifestEntry>& entries, const std::vector<ModuleImports>& modules,
                            std::string_view importName, const AnsiCodePage& codePage) {
  // A module name is looked up by the loader as a file name alone: only the top level of the
  // package could ever hold it, and a name with a path in it is none of the package's.
  if (FindSeparator(importName, 0, codePage.isLeadByte) != std::string_view::npos) return entries.size();
  for (std::size_t i = 0; i < entries.size() && i < modules.size(); ++i) {
    if (modules[i].image && FindSeparator(entries[i].name, 0, codePage.isLeadByte) == std::string::npos &&
        EqualIgnoringAsciiCase(entries[i].name, importName)) {
      return i;
    }
  }
  return entries.size();
}

LibraryPlan PlanPackageLibraries(const std::vector<ManifestEntry>& entries, std::size_t kernelEntry,
                                 const std::vector<ModuleImports>& modules, const AnsiCodePage& codePage) {
  LibraryPlan plan;
  if (kernelEntry >= entries.size() || modules.size() != entries.size()) return plan;
  std::vector<Mark> marks(entries.size(), Mark::Unvisited);
  std::vector<std::size_t> path;  // the walk's open entries, for naming a cycle
  // Depth first, each entry added once all it imports is: the order in which loading them one by
  // one by full path finds every listed import already loaded. The depth is at most the number of
  // entries, which the manifest's 2048 bytes keep small.
  const std::function<bool(std::size_t)> visit = [&](std::size_t entry) {
    marks[entry] = Mark::Open;
    path.push_back(entry);
    for (const PeImport& import : modules[entry].names) {
      const std::size_t next = ListedLibraryOf(entries, modules, import.name, codePage);
      if (next == entries.size() || marks[next] == Mark::Done) continue;
      if (marks[next] == Mark::Open) {
        std::size_t from = 0;
        while (path[from] != next) ++from;
        plan.cycle.assign(path.begin() + std::ptrdiff_t(from), path.end());
        plan.cycle.push_back(next);
        return false;
      }
      if (!visit(next)) return false;
    }
    path.pop_back();
    marks[entry] = Mark::Done;
    if (entry != kernelEntry) plan.preload.push_back(entry);
    return true;
  };
  if (!modules[kernelEntry].image) return plan;
  if (!visit(kernelEntry)) plan.preload.clear();
  return plan;
}

}  // namespace zx
