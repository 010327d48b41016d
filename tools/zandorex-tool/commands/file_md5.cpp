#include "file_md5.h"

#include <fstream>

#include "file_facts.h"

namespace zx::tool {

bool ComputeFileMd5(const std::string& path, Md5Digest& digest, std::uint64_t& bytes) {
  std::ifstream file(HostPath(path), std::ios::in | std::ios::binary);
  if (!file.is_open()) return false;
  Md5Context ctx;
  Md5Init(ctx);
  bytes = 0;
  char chunk[kDigestReadChunk];
  while (file.good()) {
    file.read(chunk, sizeof chunk);
    Md5Update(ctx, chunk, std::uint32_t(file.gcount()));
    bytes += std::uint64_t(file.gcount());
  }
  // Only a clean end of file means the whole content was digested.
  if (file.bad() || !file.eof()) return false;
  digest = Md5Final(ctx);
  return true;
}

}  // namespace zx::tool
