// File facts through handles of the ANSI Win32 functions; sizes of unopened files from the directory.
#include <windows.h>

#include <cstring>

#include "ansi_text.h"
#include "file_facts.h"
#include "pe_version.h"
#include "win32_handles.h"

namespace zx {

bool ReadFileVersion(const std::string& path, FileVersion& version) {
  // The first 260 characters only, as Windows' own version functions take a path.
  // Counted in characters, as Windows counts them: a double-byte character is one.
  const OpenedFile file = OpenForFacts(std::string(FirstCharacters(path, kVersionPathMax, ProcessCodePage().isLeadByte)));
  return file && ReadOpenFileVersion(file.get(), QueryOpenFileSize(file.get()), version);
}

std::uint64_t QueryFileSize(const std::string& path) {
  // A directory search reads the size without opening the file, so a file held open without
  // sharing still has a size.
  WIN32_FIND_DATAA found;
  if (!UniqueFind(FindFirstFileA(path.c_str(), &found))) return kFileNotFound;
  return std::uint64_t{found.nFileSizeHigh} << 32 | found.nFileSizeLow;
}

std::string HostPath(const std::string& path) { return path; }

// The portable face of a file handle: closed as every other file is.
void OpenedFileTraits::Close(Handle file) const noexcept { FileHandleTraits{}.Close(file); }

OpenedFile OpenForFacts(const std::string& path) {
  // Every sharing mode: a reader here must not make an updater's rename or delete fail.
  const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  OpenedFile opened(file);
  // A device or a pipe can block a read for good; only files on disk are read.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    opened.reset();
    SetLastError(ERROR_BAD_FILE_TYPE);
    return {};
  }
  return opened;
}

OpenFailure LastOpenFailure() {
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return OpenFailure::Missing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return OpenFailure::Held;
    default:
      return OpenFailure::Other;
  }
}

std::uint64_t QueryOpenFileSize(FileHandle file) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return kFileNotFound;
  return std::uint64_t(size.QuadPart);
}

std::size_t ReadFileAt(FileHandle file, std::uint64_t offset, void* out, std::size_t length) {
  // Moved there and read, rather than one read with the offset in an OVERLAPPED: Wine passes a read
  // that carries its offset through its asynchronous path, which cost the digest a quarter of its speed.
  LARGE_INTEGER to;
  to.QuadPart = LONGLONG(offset);
  DWORD got = 0;
  if (!SetFilePointerEx(file, to, nullptr, FILE_BEGIN) || !ReadFile(file, out, DWORD(length), &got, nullptr)) return 0;
  return got;
}

}  // namespace zx
