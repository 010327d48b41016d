// The MD5 of a whole file, with the product's MD5, for the tool to write into manifests and to
// show what a file holds; the product itself only ever compares digests.
#pragma once
#include <cstdint>
#include <string>

#include "md5.h"

namespace zx::tool {

// path is a package path (backslashes allowed), read in pieces through the store files; false when
// it cannot be read whole.
bool ComputeFileMd5(const std::string& path, Md5Digest& digest, std::uint64_t& bytes);

}  // namespace zx::tool
