// File facts on a build server: sizes from the file system, version words from the portable PE
// reader, package paths in UTF-8 with their backslashes turned into slashes.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "file_facts.h"
#include "narrow_names_native.h"
#include "pe_version.h"

namespace zx {

std::string HostPath(const std::string& path) {
  // Names in the clients' code page become UTF-8 first: only then is every 0x5C a backslash.
  std::string host;
  if (!NarrowNameToUtf8(path, host)) host = path;
  std::replace(host.begin(), host.end(), '\\', '/');
  return host;
}

bool ReadFileVersion(const std::string& path, FileVersion& version) {
  // The same cut as on Windows, so a tool sees the file the library would; the reader's own open
  // makes the host path.
  return ReadPeFileVersionFromFile(path.substr(0, kVersionPathMax), version);
}

std::uint64_t QueryFileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(HostPath(path), error);
  return error ? kFileNotFound : std::uint64_t(size);
}

}  // namespace zx
