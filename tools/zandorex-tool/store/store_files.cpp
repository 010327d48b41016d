// The parts of the file seam that both systems share: whole reads are reads in pieces, gathered,
// and a replaced file is written beside its target, flushed, checked and renamed over it.
#include "store_files.h"

namespace zx::tool {

FileRead ReadHeldFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& why) {
  bytes.clear();
  return ReadFileInPieces(path, [&](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  }, why);
}

bool ReadWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::string why;
  return ReadHeldFile(path, bytes, why) == FileRead::Read;
}

bool ReplaceFileWith(const std::string& path, const std::string& temp, std::span<const std::uint8_t> bytes,
                     std::string& error, const std::function<bool(std::string& why)>& check) {
  std::string failed;
  RemoveTree(temp, failed);
  if (!WriteNewFile(temp, bytes, error)) return RemoveTree(temp, failed), false;
  KeepPermissions(path, temp);
  if (check && !check(error)) return RemoveTree(temp, failed), false;
  if (!ReplaceByRename(temp, path, error)) return RemoveTree(temp, failed), false;
  return true;
}

}  // namespace zx::tool
