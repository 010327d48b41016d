// Buffered binary input through the C library's streams: the DLL gets them from the system's C
// runtime, so reading files costs it no statically linked stream library.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

namespace zx {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading in binary mode; other processes keep full access to it, deleting
// and renaming included. Null on failure, and for anything that is not a file on disk.
InputFile OpenForReading(const std::string& path);

// Whether the file-system call that just failed on this thread met another process's hold: a
// sharing mode that keeps this open out, or a locked range. Such a failure passes when the other
// program lets go; a missing or damaged file does not. Always false where there are no sharing modes.
bool LastFailureWasHeld();

}  // namespace zx
