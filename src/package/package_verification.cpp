#include "package_verification.h"

#include <utility>

#include "byte_order.h"
#include "file_facts.h"

namespace zx {

ManifestKey MakePackageKey(const std::array<std::uint8_t, 16>& constant, std::uint32_t version) {
  constexpr std::size_t kConstantBytes = 12;  // the last word of the key is the package's version
  ManifestKey key{};
  for (std::size_t i = 0; i < kConstantBytes; ++i) key[i] = constant[i];
  store32_le(key.data() + kConstantBytes, version);
  return key;
}

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '\\' || name.front() == '/') return false;
  // ':' covers drive letters and alternate data streams alike.
  if (name.find(':') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

PackageVerdict VerifyPackageFolder(const std::string& folder, std::uint32_t version, bool reject,
                                   const std::array<std::uint8_t, 16>& keyConstant) {
  PackageVerdict verdict;
  auto fail = [&verdict](PackageCheck check, std::size_t entry = 0) {
    verdict.check = check;
    verdict.entry = entry;
    return std::move(verdict);
  };

  const ManifestKey key = MakePackageKey(keyConstant, version);
  if (!ReadPackageManifest(folder + kManifestFileName, key, verdict.manifest, &verdict.manifestFailure)) {
    return fail(PackageCheck::Manifest);
  }
  if (verdict.manifest.packageVersion != version) return fail(PackageCheck::PackageVersion);
  if (reject) return fail(PackageCheck::Rejected);

  // Cheap checks first: the version resource, the directory entry, and only then the full read.
  const std::vector<ManifestEntry>& entries = verdict.manifest.entries;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const ManifestEntry& entry = entries[i];
    if (!IsSafeEntryName(entry.name)) return fail(PackageCheck::EntryName, i);
    const std::string path = folder + entry.name;
    FileVersion fileVersion;
    if (!ReadFileVersion(path, fileVersion)) return fail(PackageCheck::FileVersion, i);
    if (std::uint32_t{fileVersion.build} != entry.version) return fail(PackageCheck::VersionWord, i);
    const std::uint64_t size = QueryFileSize(path);
    if ((size >> 32) != 0 || std::uint32_t(size) != entry.size) return fail(PackageCheck::Size, i);
    if (!FileDigestMatches(path, entry.digest)) return fail(PackageCheck::Digest, i);
  }
  return verdict;
}

}  // namespace zx
