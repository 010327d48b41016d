// Facts about a file on disk: the version word of its version resource, its size, its MD5 digest.
// None of them throws, writes or reports; failures are results.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "md5.h"
#include "unique_handle.h"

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
// Version lookups see at most this many characters of a path (a double-byte character is one).
inline constexpr std::size_t kVersionPathMax = 260;

// The path to hand to the host's file functions: unchanged on Windows; elsewhere converted from the
// package names' code page (when the tool chose one) to UTF-8, and the backslashes of package paths
// (`sub\helper.dll`) become slashes, so a build server can check a package folder.
std::string HostPath(const std::string& path);

// Leaves version untouched on failure (no file, no version resource, short fixed information).
// Opens the file once and reads its headers and version resource through the portable PE reader.
bool ReadFileVersion(const std::string& path, FileVersion& version);
// From the directory entry, without opening the file; kFileNotFound when it is not there.
std::uint64_t QueryFileSize(const std::string& path);
// True only when the file opens and the MD5 of its whole content equals expected.
bool FileDigestMatches(const std::string& path, const Md5Digest& expected);

// A file open for reading: a HANDLE on Windows, a FILE* elsewhere, as file pins hold them. The facts
// below read through it and never open the file again, so every byte judged is one of the file held.
// File pins hold their folders in the same owner.
using FileHandle = void*;
struct OpenedFileTraits {
  using Handle = FileHandle;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle file) const noexcept;
};
using OpenedFile = UniqueHandle<OpenedFileTraits>;

// Opens a file on disk for reading, other processes keeping full access to it; null on failure and
// for anything that is not a file on disk.
OpenedFile OpenForFacts(const std::string& path);
// Why the open that just failed on this thread failed, as far as callers tell causes apart: no such
// file or folder; another process's sharing mode or lock keeps it out for now (never elsewhere than
// on Windows, which alone has them); anything else.
enum class OpenFailure { Missing, Held, Other };
OpenFailure LastOpenFailure();
// kFileNotFound when the size cannot be read.
std::uint64_t QueryOpenFileSize(FileHandle file);
// Reads up to length bytes at offset; gives how many were read, fewer only at the end of the file
// or on an error. The handle's own position is not kept: nothing reads from it but this.
std::size_t ReadFileAt(FileHandle file, std::uint64_t offset, void* out, std::size_t length);
// The MD5 of the whole content, read from its start in 4098-byte reads, against expected.
bool OpenFileDigestMatches(FileHandle file, const Md5Digest& expected);

}  // namespace zx
