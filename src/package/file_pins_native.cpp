#include <cstdio>

#include "file_facts.h"
#include "file_pins.h"

namespace zx {

bool FilePins::Pin(const std::string& folder, const std::string& name) {
  handles_.reserve(handles_.size() + 1);
  std::FILE* file = std::fopen(HostPath(folder + name).c_str(), "rb");
  if (file == nullptr) return false;
  handles_.push_back(file);
  return true;
}

bool FilePins::Hold(std::string, bool, bool) { return true; }

void FilePins::Release() noexcept {
  for (void* file : handles_) std::fclose(static_cast<std::FILE*>(file));
  handles_.clear();
  folders_.clear();
}

}  // namespace zx
