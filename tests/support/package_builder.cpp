// Portable half of the package builder: files, entries and sealed manifests.
#include "package_builder.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#ifdef _WIN32
#include <process.h>
#define ZX_GETPID _getpid
#else
#include <unistd.h>
#define ZX_GETPID getpid
#endif

#include "file_facts.h"
#include "md5.h"
#include "package_verification.h"

namespace zx::test {

namespace fs = std::filesystem;

std::string FixturePath(std::string_view name) {
  std::string dir = ZX_TEST_FIXTURE_DIR;
#ifdef _WIN32
  // The fixtures are built on the Linux side; Wine maps its root to drive Z:.
  if (!dir.empty() && dir[0] == '/') dir = "Z:" + dir;
  // Runs after the drive prefix is added, so /a/b with name x.dll becomes Z:\a\b\x.dll. The name
  // is appended later and keeps whatever slashes it has.
  for (char& c : dir) {
    if (c == '/') c = '\\';
  }
#endif
  return dir + kSeparator + std::string(name);
}

std::string ScratchFolder(std::string_view tag) {
  // One counter serves every call in the process, from any thread; the process id in the name
  // separates test programs that run at the same time.
  static std::atomic<unsigned> counter{0};
  std::error_code ec;
  std::string base = fs::temp_directory_path(ec).string();
  if (base.empty() || base.back() != kSeparator) base += kSeparator;
  std::string folder = base + "zx_" + std::string(tag) + "_" + std::to_string(ZX_GETPID()) + "_" +
                       std::to_string(counter++) + kSeparator;
  // Process ids are reused, so a folder of this name may remain from an earlier run; removing it
  // first keeps the promise of an empty one.
  RemoveTree(folder);
  MakeDirectories(folder);
  return folder;
}

bool MakeDirectories(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  // The answer comes from looking at the disk, because create_directories returns false for a
  // folder that already exists, which counts as success here.
  return fs::is_directory(fs::path(path), ec);
}

void RemoveTree(const std::string& path) {
  if (path.empty()) return;
  // With an error_code a failed removal raises no filesystem_error. RemoveOnExit depends on that,
  // since it calls this from its destructor.
  std::error_code ec;
  fs::remove_all(fs::path(path), ec);
}

bool WriteFileBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  const fs::path target(path);
  if (target.has_parent_path()) MakeDirectories(target.parent_path().string());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Closing flushes the buffered bytes, so a write that fails only at that point still shows in
  // the result below.
  out.close();
  return bool(out);
}

bool WriteFileBytes(const std::string& path, std::string_view bytes) {
  return WriteFileBytes(path, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does; callers that
// care must treat the two alike.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ManifestEntry EntryForFile(const std::string& folder, const std::string& name) {
  // Only disk access uses the converted path; the entry keeps the name exactly as the caller gave
  // it.
  const std::string path = HostPath(folder + name);
  ManifestEntry entry;
  entry.name = name;
  entry.size = std::uint32_t(QueryFileSize(path));
  FileVersion version;
  if (ReadFileVersion(path, version)) entry.version = version.build;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  entry.digest = Md5(bytes.data(), bytes.size());
  return entry;
}

ManifestEntry AddFixture(const std::string& folder, std::string_view fixture, const std::string& name) {
  WriteFileBytes(HostPath(folder + name), ReadFileBytes(FixturePath(fixture)));
  // The entry is computed from the file read back from disk, not from the bytes handed to the
  // write.
  return EntryForFile(folder, name);
}

ManifestEntry AddFile(const std::string& folder, const std::string& name, std::string_view bytes) {
  WriteFileBytes(HostPath(folder + name), bytes);
  return EntryForFile(folder, name);
}

PackageManifest MakeManifest(std::uint32_t version, std::vector<ManifestEntry> entries) {
  PackageManifest manifest;
  manifest.packageVersion = version;
  manifest.entries = std::move(entries);
  return manifest;
}

std::vector<std::uint8_t> SealManifest(std::span<const std::uint8_t> payload, std::uint32_t keyVersion,
                                       std::uint32_t seed, const std::array<std::uint8_t, 16>& constant) {
  return EncryptManifest(payload, MakePackageKey(constant, keyVersion), PadCountFor(payload.size()), seed);
}

bool WriteManifest(const std::string& folder, const PackageManifest& manifest, std::uint32_t seed) {
  // The payload's version and the key's version come from the same field here; a test that needs
  // them to differ calls WriteManifestBytes itself.
  return WriteManifestBytes(folder, WriteManifestPayload(manifest), manifest.packageVersion, seed);
}

bool WriteManifestBytes(const std::string& folder, std::span<const std::uint8_t> payload,
                        std::uint32_t keyVersion, std::uint32_t seed,
                        const std::array<std::uint8_t, 16>& constant) {
  // Plain concatenation: folder must already end with the separator. Missing levels of it are
  // created by WriteFileBytes.
  return WriteFileBytes(folder + kManifestFileName, SealManifest(payload, keyVersion, seed, constant));
}

}  // namespace zx::test
