// File facts on a build server: sizes from the file system, version words from the portable PE
// reader, package paths in UTF-8 with their backslashes turned into slashes.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "ansi_text.h"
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
  // The same cut as on Windows, so a tool sees the file the library would.
  // Counted in characters, as Windows counts them: a double-byte character is one.
  const OpenedFile file = OpenForFacts(std::string(FirstCharacters(path, kVersionPathMax, ProcessCodePage().isLeadByte)));
  return file && ReadOpenFileVersion(file.get(), QueryOpenFileSize(file.get()), version);
}

std::uint64_t QueryFileSize(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(HostPath(path), error);
  return error ? kFileNotFound : std::uint64_t(size);
}

void OpenedFileTraits::Close(Handle file) const noexcept { std::fclose(static_cast<std::FILE*>(file)); }

OpenedFile OpenForFacts(const std::string& path) {
  OpenedFile file(std::fopen(HostPath(path).c_str(), "rb"));
  // A FIFO or a device can block a read for good, and a folder opens too: regular files only.
  struct stat info;
  if (file && (fstat(fileno(static_cast<std::FILE*>(file.get())), &info) != 0 || !S_ISREG(info.st_mode))) {
    file.reset();
    errno = EINVAL;
    return {};
  }
  return file;
}

OpenFailure LastOpenFailure() { return errno == ENOENT || errno == ENOTDIR ? OpenFailure::Missing : OpenFailure::Other; }

std::uint64_t QueryOpenFileSize(FileHandle file) {
  struct stat info;
  if (fstat(fileno(static_cast<std::FILE*>(file)), &info) != 0 || info.st_size < 0) return kFileNotFound;
  return std::uint64_t(info.st_size);
}

std::size_t ReadFileAt(FileHandle file, std::uint64_t offset, void* out, std::size_t length) {
  if (offset > std::uint64_t(std::numeric_limits<off_t>::max())) return 0;
  const int descriptor = fileno(static_cast<std::FILE*>(file));
  std::size_t got = 0;
  while (got < length) {  // pread may deliver less than asked before the end of the file
    const ssize_t n = pread(descriptor, static_cast<char*>(out) + got, length - got, off_t(offset + got));
    if (n <= 0) break;
    got += std::size_t(n);
  }
  return got;
}

}  // namespace zx
