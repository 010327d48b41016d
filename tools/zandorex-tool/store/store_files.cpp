// The parts of the file seam that both systems share: whole reads are reads in pieces, gathered.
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

}  // namespace zx::tool
