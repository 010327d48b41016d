// Facts about a file on disk: the version word of its version resource, its size, its MD5 digest.
// None of them throws, writes or reports; failures are results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "md5.h"

namespace zx {

struct FileVersion {
  std::uint16_t major = 0;
  std::uint16_t minor = 0;
  std::uint16_t build = 0;     // the version word: the only part the system compares
  std::uint16_t revision = 0;
};

// Size of a file that was not found: fails every size comparison, since its high word is not zero.
inline constexpr std::uint64_t kFileNotFound = ~std::uint64_t{0};
// Digest reads are 4098 bytes, not 4096: the read pattern of the stored packages' producer.
inline constexpr std::size_t kDigestReadChunk = 4098;
// Version lookups see at most this many characters of a path.
inline constexpr std::size_t kVersionPathMax = 260;

// The path to hand to the host's file functions: unchanged on Windows; elsewhere converted from the
// package names' code page (when the tool chose one) to UTF-8, and the backslashes of package paths
// (`sub\helper.dll`) become slashes, so a build server can check a package folder.
std::string HostPath(const std::string& path);

// Leaves version untouched on failure (no file, no version resource, short fixed information).
bool ReadFileVersion(const std::string& path, FileVersion& version);
// From the directory entry, without opening the file; kFileNotFound when it is not there.
std::uint64_t QueryFileSize(const std::string& path);
// True only when the file opens and the MD5 of its whole content equals expected.
bool FileDigestMatches(const std::string& path, const Md5Digest& expected);

}  // namespace zx
