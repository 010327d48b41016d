// Buffered binary input through the C library's streams: the DLL gets them from the system's C
// runtime, so reading files costs it no statically linked stream library.
#pragma once
#include <cstdio>
#include <memory>
#include <string>

#include "file_facts.h"

namespace zx {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens for reading in binary mode; other processes keep full access to the file. Null on failure.
inline InputFile OpenForReading(const std::string& path) { return InputFile(std::fopen(HostPath(path).c_str(), "rb")); }

}  // namespace zx
