#include "file_md5.h"

#include <algorithm>
#include <vector>

#include "store_files.h"

namespace zx::tool {

constexpr std::size_t kMd5Step = std::size_t{1} << 20;  // Md5Update takes 32-bit lengths

bool ComputeFileMd5(const std::string& path, Md5Digest& digest, std::uint64_t& bytes) {
  std::vector<std::uint8_t> content;
  if (!ReadWholeFile(path, content)) return false;
  Md5Context ctx;
  Md5Init(ctx);
  for (std::size_t at = 0; at < content.size(); at += kMd5Step) {
    const std::size_t n = std::min<std::size_t>(kMd5Step, content.size() - at);
    Md5Update(ctx, content.data() + at, std::uint32_t(n));
  }
  bytes = content.size();
  digest = Md5Final(ctx);
  return true;
}

}  // namespace zx::tool
