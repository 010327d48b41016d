// Version resource and directory-entry size through the ANSI Win32 functions.
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "byte_order.h"
#include "file_facts.h"

namespace zx {

static_assert(sizeof(VS_FIXEDFILEINFO) == 52);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionMS) == 8);
static_assert(offsetof(VS_FIXEDFILEINFO, dwFileVersionLS) == 12);

bool ReadFileVersion(const std::string& path, FileVersion& version) {
  // The version functions see at most the first 260 characters, always terminated.
  char buffer[kVersionPathMax + 1] = {};
  std::memcpy(buffer, path.data(), path.size() < kVersionPathMax ? path.size() : kVersionPathMax);

  const DWORD size = GetFileVersionInfoSizeA(buffer, nullptr);
  if (size == 0) return false;
  std::unique_ptr<std::uint8_t[]> block(new (std::nothrow) std::uint8_t[size]);
  if (!block) return false;  // released on every return below
  if (!GetFileVersionInfoA(buffer, 0, size, block.get())) return false;

  void* fixed = nullptr;
  UINT fixedBytes = 0;
  char root[] = "\\";
  if (!VerQueryValueA(block.get(), root, &fixed, &fixedBytes)) return false;
  // A resource may declare less fixed information than the structure holds; reading the version
  // words from it would run past what the file supplied.
  if (fixed == nullptr || fixedBytes < sizeof(VS_FIXEDFILEINFO)) return false;

  const auto* bytes = static_cast<const std::uint8_t*>(fixed);
  const std::uint32_t ms = load32_le(bytes + offsetof(VS_FIXEDFILEINFO, dwFileVersionMS));
  const std::uint32_t ls = load32_le(bytes + offsetof(VS_FIXEDFILEINFO, dwFileVersionLS));
  version.major = std::uint16_t(ms >> 16);
  version.minor = std::uint16_t(ms);
  version.build = std::uint16_t(ls >> 16);
  version.revision = std::uint16_t(ls);
  return true;
}

std::uint64_t QueryFileSize(const std::string& path) {
  // A directory search reads the size without opening the file, so a file held open without
  // sharing still has a size.
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return kFileNotFound;
  FindClose(search);
  return std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
}

std::string HostPath(const std::string& path) { return path; }

}  // namespace zx
