// fileinfo.dat: an encrypted manifest naming a package's version and its files with size,
// version word and MD5 digest. Integers in the plain layout are little-endian.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bytes_stream.h"
#include "manifest_cipher.h"
#include "md5.h"

namespace zx {

inline constexpr std::uint32_t kManifestMaxBytes = 2048;   // largest fileinfo.dat accepted, read in one read
inline constexpr std::uint32_t kManifestHeaderBytes = 29;  // format, version, label length, block, count
inline constexpr std::uint32_t kManifestEntryBytes = 28;   // name length, size, version, digest

struct ManifestEntry {
  std::string name;  // relative to the package folder; raw bytes
  std::uint32_t size = 0;
  std::uint32_t version = 0;
  Md5Digest digest{};
};

struct PackageManifest {
  std::uint32_t packageVersion = 0;
  std::string label;
  Block16 headerBlock{};
  std::vector<ManifestEntry> entries;
};

// Where reading a manifest stopped, for tools that explain a failure; the DLL only needs the bool.
enum class ManifestStep { Read, Size, Open, Decrypt, Parse };
struct ManifestFailure {
  ManifestStep step = ManifestStep::Read;
  std::string message;     // the byte reader's own message for Parse failures
  const char* field = "";  // for Parse failures, the field that ran out of bytes
  // For Open failures: another process held the file, so it could not be looked at now; it may
  // well be sound.
  bool held = false;
};

// Parses a decrypted payload into manifest. Empties entries first; a format byte other than 0
// ends the parse with the other fields untouched. Throws the byte reader's exceptions; field (when
// given) names the field being read, so after a throw it names the one that ran out of bytes.
void ParseManifestPayload(const std::uint8_t* payload, std::uint32_t length, PackageManifest& manifest,
                          const char** field = nullptr);

// Reads, decrypts and parses path. False on any failure; why (when given) says where. fileBytes
// (when given) receives the bytes read, so that a signature is checked over exactly what was decoded.
bool ReadPackageManifest(const std::string& path, const ManifestKey& key, PackageManifest& manifest,
                         ManifestFailure* why = nullptr, std::vector<std::uint8_t>* fileBytes = nullptr);

// The plain layout of manifest (format byte 0), for tests and the package tool.
std::vector<std::uint8_t> WriteManifestPayload(const PackageManifest& manifest);

}  // namespace zx
