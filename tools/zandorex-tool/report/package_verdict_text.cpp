#include "package_verdict_text.h"

#include "file_facts.h"
#include "file_pins.h"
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

PackageVerdict CheckPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                  const std::array<std::uint8_t, 16>& keyConstant, const PackageSigning* signing) {
  PackageVerdict verdict = VerifyPackageFolder(folder, version, reject, keyConstant, nullptr, signing);
  // A listed file that could not be read is held as the library would hold it: a hold by another
  // program makes that fail, where a missing file or a bad one does not.
  if (!verdict.held && IsFileCheck(verdict.check) && verdict.check != PackageCheck::EntryName &&
      verdict.check != PackageCheck::SystemLibrary) {
    FilePins pin;
    if (!pin.Pin(folder, verdict.manifest.entries[verdict.entry].name) && pin.held()) verdict.held = true;
  }
  return verdict;
}

PackageVerdict CheckPackageAsTheLibrary(const std::string& folder, std::uint32_t version, bool reject,
                                        const std::array<std::uint8_t, 16>& keyConstant,
                                        const PackageSigning* signing) {
  FilePins pins;
  return VerifyPackageFolder(folder, version, reject, keyConstant, &pins, signing);
}

const char* VerdictReason(const PackageVerdict& verdict) {
  if (verdict.held) return "held";
  switch (verdict.check) {
    case PackageCheck::Passed: return "passed";
    case PackageCheck::Manifest: return "manifest";
    case PackageCheck::PackageVersion: return "package-version";
    case PackageCheck::Rejected: return "rejected";
    case PackageCheck::EntryName: return "entry-name";
    case PackageCheck::SystemLibrary: return "system-library";
    case PackageCheck::KernelNotListed: return "kernel-not-listed";
    case PackageCheck::Signature:
      return verdict.signature == SignatureState::Missing ? "signature-missing" : "signature-invalid";
    case PackageCheck::Open: return "open";
    case PackageCheck::FileVersion: return "file-version";
    case PackageCheck::VersionWord: return "version-word";
    case PackageCheck::Size: return "size";
    case PackageCheck::Digest: return "digest";
    case PackageCheck::LibraryCycle: return "library-cycle";
  }
  return "unknown";
}

std::string VerdictRemedy(const PackageVerdict& verdict) {
  if (verdict.held) return "try again once the other program has closed it; the package may well be sound";
  switch (verdict.check) {
    case PackageCheck::Passed:
      return "none";
    case PackageCheck::Rejected:
      return "none while kernel.ini says flag=1; install the package again to accept it";
    case PackageCheck::Signature:
      return "sign the package with the key this library was built with (sign), then install it again";
    case PackageCheck::Manifest:
    case PackageCheck::PackageVersion:
      return "pack the package for this version again, then install it again";
    case PackageCheck::EntryName:
    case PackageCheck::SystemLibrary:
    case PackageCheck::KernelNotListed:
    case PackageCheck::LibraryCycle:
      return "pack the package again (pack names what it refuses), then install it again";
    default:
      // A listed file missing, unreadable or changed: the folder is not what was shipped.
      return "verify the package folder to see the file, then install the package again (install --replace)";
  }
}

}  // namespace zx::tool
