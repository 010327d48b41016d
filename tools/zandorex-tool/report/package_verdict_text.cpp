#include "package_verdict_text.h"

#include "file_facts.h"
#include "kernel_locations.h"
#include "report_text.h"

namespace zx::tool {

bool IsFileCheck(PackageCheck check) {
  switch (check) {
    case PackageCheck::EntryName:
    case PackageCheck::SystemLibrary:
    case PackageCheck::Open:
    case PackageCheck::FileVersion:
    case PackageCheck::VersionWord:
    case PackageCheck::Size:
    case PackageCheck::Digest:
      return true;
    default:
      return false;
  }
}

std::string DescribeVerdict(const PackageVerdict& verdict, const std::string& manifestPath) {
  const auto name = [&verdict] { return Shown(verdict.manifest.entries[verdict.entry].name); };
  // Not a failure of the package: another program had it open for a moment.
  if (verdict.held) {
    const std::string what = verdict.check == PackageCheck::Manifest ? "the manifest " + manifestPath
                                                                     : name() + " or a folder on its path";
    return "could not check the package now: held by another program (" + what + ")";
  }
  switch (verdict.check) {
    case PackageCheck::Passed:
      return "passes";
    case PackageCheck::Manifest:
      return "fails at the manifest " + manifestPath + ": " +
             DescribeManifestFailure(verdict.manifestFailure, QueryFileSize(manifestPath), verdict.manifest);
    case PackageCheck::PackageVersion:
      return "fails: the manifest names package " + std::to_string(verdict.manifest.packageVersion);
    case PackageCheck::Rejected:
      return "fails: rejected (flag 1) before any file is examined";
    case PackageCheck::Signature:
      return std::string("fails: fileinfo.sig ") +
             (verdict.signature == SignatureState::Missing ? "is missing" : "does not verify under the public key");
    case PackageCheck::EntryName:
      if (const char* problem = EntryNameProblem(verdict.manifest.entries[verdict.entry].name, ProcessCodePage())) {
        return "fails at " + name() + ": a name the verification rejects (" + problem + ")";
      }
      return "fails: " + name() + " is listed twice (names match without regard to case, and Windows opens one file for both)";
    case PackageCheck::SystemLibrary:
      return "fails at " + name() +
             ": a known DLL or API-set name, which the loader takes from the system whatever the package holds";
    case PackageCheck::LibraryCycle: {
      std::string cycle;
      for (std::size_t entry : verdict.libraries.cycle) {
        cycle += (cycle.empty() ? "" : " -> ") + Shown(verdict.manifest.entries[entry].name);
      }
      return "fails: the listed libraries import each other in a cycle (" + cycle + "), so none can be loaded first";
    }
    case PackageCheck::KernelNotListed:
      return std::string("fails: the manifest does not list the kernel ") + kKernelFileName;
    case PackageCheck::Open:
      return "fails at " + name() + ": cannot be opened and held for reading";
    case PackageCheck::FileVersion:
      return "fails at " + name() + ": missing, or no version resource";
    case PackageCheck::VersionWord:
      return "fails at " + name() + ": version word";
    case PackageCheck::Size:
      return "fails at " + name() + ": size";
    case PackageCheck::Digest:
      return "fails at " + name() + ": digest";
  }
  return "fails";
}

}  // namespace zx::tool
