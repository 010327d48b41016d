// Files held open from their verification until the verified kernel has been loaded: others may
// read them, but nobody can write, rename or delete them meanwhile, so the bytes that passed are
// the bytes that are loaded.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zx {

class FilePins {
 public:
  FilePins() = default;
  FilePins(FilePins&& other) noexcept : handles_(std::move(other.handles_)) { other.handles_.clear(); }
  FilePins& operator=(FilePins&& other) noexcept;
  FilePins(const FilePins&) = delete;
  FilePins& operator=(const FilePins&) = delete;
  ~FilePins() { Release(); }

  // Opens path for reading and sharing only reading. False, with nothing added, when it cannot be
  // opened: missing, not a file on disk, or open for writing elsewhere. Elsewhere than on Windows
  // a pin keeps the file open without keeping anyone out, for there are no sharing modes.
  bool Pin(const std::string& path);
  // Closes every pinned file.
  void Release() noexcept;
  std::size_t size() const { return handles_.size(); }

 private:
  std::vector<void*> handles_;
};

inline FilePins& FilePins::operator=(FilePins&& other) noexcept {
  if (this != &other) {
    Release();
    handles_ = std::move(other.handles_);
    other.handles_.clear();
  }
  return *this;
}

}  // namespace zx
