// Builds real packages on disk for tests: files from bytes or fixtures, their manifest entries, and
// encrypted fileinfo.dat files under any key. Paths are ASCII; folders end with the separator.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest_key.h"
#include "package_manifest.h"

namespace zx::test {

// What ScratchFolder ends with.
#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif

// A fixture binary by file name ("versioned_33.dll"), as the Windows build sees it ("Z:\...").
std::string FixturePath(std::string_view name);

// A new, empty folder under the temporary directory, unique to this process and call; ends with
// the separator. The caller removes it (RemoveOnExit).
std::string ScratchFolder(std::string_view tag);

// Creates every missing level of path.
bool MakeDirectories(const std::string& path);
// Removes path and everything below it; a missing path is fine.
void RemoveTree(const std::string& path);

// Removes its path when it goes out of scope, so a failing assertion still cleans up.
struct RemoveOnExit {
  std::string path;
  ~RemoveOnExit() { RemoveTree(path); }
};

// Replaces path with exactly these bytes, creating missing parent folders.
bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes);
bool WriteFileBytes(const std::string& path, std::string_view bytes);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);

// The entry that lists folder + name as it is on disk now: low 32 bits of the size, the version
// word (0 for a file without a version resource) and the MD5 of the content.
ManifestEntry EntryForFile(const std::string& folder, const std::string& name);
// Copies a fixture to folder + name, or writes bytes there, and returns its entry.
ManifestEntry AddFixture(const std::string& folder, std::string_view fixture, const std::string& name);
ManifestEntry AddFile(const std::string& folder, const std::string& name, std::string_view bytes);

// A manifest of version listing entries, with an empty label and a zero header block.
PackageManifest MakeManifest(std::uint32_t version, std::vector<ManifestEntry> entries = {});

// A plain payload encrypted under the package key of keyVersion, with the smallest pad count.
// seed picks the bytes the decryption ignores.
std::vector<std::uint8_t> SealManifest(std::span<const std::uint8_t> payload, std::uint32_t keyVersion,
                                       std::uint32_t seed = 0,
                                       const std::array<std::uint8_t, 16>& constant = kBuildManifestKey);
// folder + "fileinfo.dat" holding manifest under the key of its own packageVersion.
bool WriteManifest(const std::string& folder, const PackageManifest& manifest, std::uint32_t seed = 0);
// folder + "fileinfo.dat" holding any payload (other format bytes, damaged layouts) under any key.
bool WriteManifestBytes(const std::string& folder, std::span<const std::uint8_t> payload,
                        std::uint32_t keyVersion, std::uint32_t seed = 0,
                        const std::array<std::uint8_t, 16>& constant = kBuildManifestKey);

#ifdef _WIN32
// Grows an existing file to size, sparsely where the file system can; where it cannot, only when
// the disk has twice that room. False when the file could not be grown.
bool GrowFile(const std::string& path, std::uint64_t size);
#endif

}  // namespace zx::test
