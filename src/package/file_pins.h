// Files held open from their verification until the verified kernel has been loaded: others may
// read them, but nobody can write, rename or delete them meanwhile, so the bytes that passed are
// the bytes that are loaded. The folders on their paths are held too, for renaming a folder aside
// and putting another in its place would reach other bytes by the same path: from the vendor's
// folder, two levels above the store, down. Those are the folders the product's installers and
// updaters create and rename; above them lies the user's profile, which no updater renames, and
// whose holds would cost every start a file open each.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "file_facts.h"

namespace zx {

// The folders above the store that are held: the product's and the vendor's.
inline constexpr int kHeldLevelsAboveStore = 2;

class FilePins {
 public:
  FilePins() = default;
  FilePins(FilePins&&) noexcept = default;
  FilePins& operator=(FilePins&&) noexcept = default;
  ~FilePins() = default;

  // Pins the file folder + name, folder ending with the path separator. First holds every folder
  // on that path not held yet, from kHeldLevelsAboveStore levels above the store (the folder above
  // folder; from the first level below the volume's root on a shorter path) down to the file's own
  // folder, each for reading and without sharing deletion, so that none of them can be renamed,
  // deleted or retargeted. folder and the folders of name must be real folders, not junctions or
  // links: installers create real ones there. Then opens the file for reading and sharing only
  // reading. False when anything of this fails: the file missing, not a file on disk or open for
  // writing elsewhere, a folder that is a link or cannot be held; what was held stays held until
  // Release. Elsewhere than on Windows a pin keeps the file open without keeping anyone out, for
  // there are no sharing modes, and no folder is held.
  bool Pin(const std::string& folder, const std::string& name);
  // Closes every pinned file, then every held folder.
  void Release() noexcept {
    files_.clear();
    folders_.clear();
  }
  // The files pinned; the folders held come beside them.
  std::size_t size() const { return files_.size(); }
  // The open file of pin i, in the order pinned, for reading its facts without opening it again.
  FileHandle file(std::size_t i) const { return files_[i].get(); }
  std::size_t heldFolders() const { return folders_.size(); }
  // After a failed Pin: whether the file or a folder on its path could not be opened only because
  // another process holds it (a sharing or lock violation), so that a later try may pass.
  bool held() const { return held_; }

 private:
  struct HeldFolder {
    std::string path;   // without the trailing separator, as formed from the file's path
    OpenedFile handle;
    OpenedFile target;  // for a link above the package: the folder it leads to, or none
  };
  // Windows: holds the folder path unless it is held already; see Pin.
  bool Hold(std::string path, bool mustOpen, bool mustBeReal);

  // Folders first, so that the files, destroyed first, go before the folders that keep their
  // paths, as in Release.
  std::vector<HeldFolder> folders_;
  std::vector<OpenedFile> files_;
  bool held_ = false;
};

}  // namespace zx
