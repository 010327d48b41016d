// One line saying whether a package passed and, if not, at which check and which file; the stable
// reason code of that verdict, and what to do about it.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "package_signature.h"
#include "package_verification.h"

namespace zx::tool {

// True for the checks made on one listed file, where verdict.entry names the file.
bool IsFileCheck(PackageCheck check);
// A package that another program held is described as not checked, never as failing.
std::string DescribeVerdict(const PackageVerdict& verdict, const std::string& manifestPath);

// The package verification as the library runs it without pins, except that a listed file another
// program holds is found held, as the library, which holds each file while it checks it, finds it:
// never "missing, or no version resource" for a file that is there.
PackageVerdict CheckPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                  const std::array<std::uint8_t, 16>& keyConstant, const PackageSigning* signing);
// The same with every file held as the library holds it while it checks, released before it returns:
// what a start would find in the store now.
PackageVerdict CheckPackageAsTheLibrary(const std::string& folder, std::uint32_t version, bool reject,
                                        const std::array<std::uint8_t, 16>& keyConstant,
                                        const PackageSigning* signing);

// The verdict's stable code for JSON reports: "passed", "held", or the check that failed
// ("manifest", "package-version", "rejected", "entry-name", "system-library", "kernel-not-listed",
// "signature-missing", "signature-invalid", "open", "file-version", "version-word", "size",
// "digest", "library-cycle").
const char* VerdictReason(const PackageVerdict& verdict);
// What to do about a kernel.ini the library cannot read (held against reading, a folder, too large).
inline constexpr char kUnreadableSettingsRemedy[] =
    "close the program that holds kernel.ini, or move it aside (too large or a folder), then install again";

// What to do about the verdict, in one line: "none" for a package that passes.
std::string VerdictRemedy(const PackageVerdict& verdict);

}  // namespace zx::tool
