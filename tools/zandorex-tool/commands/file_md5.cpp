#include "file_md5.h"

#include "store_files.h"

namespace zx::tool {

bool ComputeFileMd5(const std::string& path, Md5Digest& digest, std::uint64_t& bytes) {
  Md5Context ctx;
  Md5Init(ctx);
  bytes = 0;
  std::string why;
  // In pieces of a fixed buffer, so a listed file as large as the manifest allows is digested
  // without holding it in memory.
  const FileRead read = ReadFileInPieces(path, [&](std::span<const std::uint8_t> piece) {
    Md5Update(ctx, piece.data(), std::uint32_t(piece.size()));
    bytes += piece.size();
  }, why);
  if (read != FileRead::Read) return false;
  digest = Md5Final(ctx);
  return true;
}

}  // namespace zx::tool
