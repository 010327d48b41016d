// The key under which the seed corpus is sealed and the fuzz targets decrypt, so that mutations of
// valid manifests reach the framing checks and the parser.
#pragma once
#include "manifest_cipher.h"

namespace zx::fuzz {

inline constexpr ManifestKey kFuzzKey = {0x3A, 0x9C, 0x51, 0xE0, 0x7B, 0x26, 0x4D, 0x18,
                                         0xC5, 0xF0, 0xA2, 0x64, 0x7B, 0x00, 0x00, 0x00};

}  // namespace zx::fuzz
