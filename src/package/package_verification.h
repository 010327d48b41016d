// Whether a package folder holds exactly the files its manifest lists.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "manifest_cipher.h"
#include "package_manifest.h"

namespace zx {

inline constexpr char kManifestFileName[] = "fileinfo.dat";

// Key of one package: bytes 0-11 of the build's constant, then the version, least significant
// byte first, so every package's manifest is encrypted under its own key.
ManifestKey MakePackageKey(const std::array<std::uint8_t, 16>& constant, std::uint32_t version);

// False for names that would leave the package folder or that Windows would read differently than
// written: empty, absolute or rooted (\ or /), containing ':' or a zero byte, or a ".." element.
bool IsSafeEntryName(std::string_view name);

// The check at which a package failed; checks run in this order, entry by entry for the file checks.
enum class PackageCheck { Passed, Manifest, PackageVersion, Rejected, EntryName, FileVersion, VersionWord, Size, Digest };

struct PackageVerdict {
  PackageCheck check = PackageCheck::Passed;
  std::size_t entry = 0;      // index of the failing entry for the per-file checks
  PackageManifest manifest;   // as far as it was read
  ManifestFailure manifestFailure;
  bool passed() const { return check == PackageCheck::Passed; }
};

// folder ends with the path separator; each file's path is folder + entry name, unchanged.
PackageVerdict VerifyPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant);

// The package of version in the user's kernel store, under the build's manifest key.
bool VerifyKernelPackage(std::uint32_t version, bool reject);

}  // namespace zx
