// Files held open from their verification until the verified kernel has been loaded: others may
// read them, but nobody can write, rename or delete them meanwhile, so the bytes that passed are
// the bytes that are loaded. The folders on their paths are held too, for renaming a folder aside
// and putting another in its place would reach other bytes by the same path.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace zx {

class FilePins {
 public:
  FilePins() = default;
  FilePins(FilePins&& other) noexcept
      : handles_(std::move(other.handles_)), folders_(std::move(other.folders_)) {
    other.handles_.clear();
    other.folders_.clear();
  }
  FilePins& operator=(FilePins&& other) noexcept;
  FilePins(const FilePins&) = delete;
  FilePins& operator=(const FilePins&) = delete;
  ~FilePins() { Release(); }

  // Pins the file folder + name, folder ending with the path separator. First holds every folder
  // on that path not held yet, from the first level below the volume's root down to the file's own
  // folder, each for reading and without sharing deletion, so that none of them can be renamed,
  // deleted or retargeted. folder and the folders of name must be real folders, not junctions or
  // links: installers create real ones there. Then opens the file for reading and sharing only
  // reading. False when anything of this fails: the file missing, not a file on disk or open for
  // writing elsewhere, a folder that is a link or cannot be held; what was held stays held until
  // Release. Elsewhere than on Windows a pin keeps the file open without keeping anyone out, for
  // there are no sharing modes, and no folder is held.
  bool Pin(const std::string& folder, const std::string& name);
  // Closes every pinned file and held folder.
  void Release() noexcept;
  // The files pinned; the folders held come beside them.
  std::size_t size() const { return handles_.size(); }
  // The open file of pin i, in the order pinned, for reading its facts without opening it again.
  void* file(std::size_t i) const { return handles_[i]; }
  std::size_t heldFolders() const { return folders_.size(); }
  // After a failed Pin: whether the file or a folder on its path could not be opened only because
  // another process holds it (a sharing or lock violation), so that a later try may pass.
  bool held() const { return held_; }

 private:
  struct HeldFolder {
    std::string path;  // without the trailing separator, as formed from the file's path
    void* handle;
    void* target;      // for a link above the package: the folder it leads to, or null
  };
  // Windows: holds the folder path unless it is held already; see Pin.
  bool Hold(std::string path, bool mustOpen, bool mustBeReal);

  std::vector<void*> handles_;
  std::vector<HeldFolder> folders_;
  bool held_ = false;
};

inline FilePins& FilePins::operator=(FilePins&& other) noexcept {
  if (this != &other) {
    Release();
    handles_ = std::move(other.handles_);
    folders_ = std::move(other.folders_);
    other.handles_.clear();
    other.folders_.clear();
  }
  return *this;
}

}  // namespace zx
