// Reads the fixed file version of a PE32 or PE32+ file's version resource without Windows,
// bounds-checked at every step: a damaged or hostile file gives false, never a crash.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "file_facts.h"

namespace zx {

bool ReadPeFileVersion(const std::uint8_t* image, std::size_t size, FileVersion& version);
// From an open file of size bytes, through positioned reads of its headers and version resource
// only (a few pages, whatever the file's size); the file is never read whole.
bool ReadOpenFileVersion(FileHandle file, std::uint64_t size, FileVersion& version);
bool ReadPeFileVersionFromFile(const std::string& path, FileVersion& version);

}  // namespace zx
