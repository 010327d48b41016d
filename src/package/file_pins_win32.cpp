#include <windows.h>

#include "file_pins.h"

namespace zx {

bool FilePins::Pin(const std::string& path) {
  handles_.reserve(handles_.size() + 1);  // so that no handle can be lost to a failing allocation
  // Read sharing only: a writer, a rename over the file or a delete now gets a sharing violation.
  const HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  handles_.push_back(file);
  return true;
}

void FilePins::Release() noexcept {
  for (void* file : handles_) CloseHandle(file);
  handles_.clear();
}

}  // namespace zx
