// Any bytes as a plain manifest and as an encrypted one: the parser throws nothing but standard
// exceptions, never reads outside the payload, and what it accepts it writes back as the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "fuzz_key.h"
#include "package_manifest.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// Anything other than a std::exception escapes and ends the run as a crash.
void Parse(const std::uint8_t* payload, std::uint32_t length) {
  zx::PackageManifest manifest;
  try {
    zx::ParseManifestPayload(payload, length, manifest);
  } catch (const std::exception&) {
    return;
  }
  if (length == 0 || payload[0] != 0) {
    Require(manifest.entries.empty());
    return;
  }
  // Bytes after the last entry are ignored, so the written layout is a prefix of the input.
  const std::vector<std::uint8_t> written = zx::WriteManifestPayload(manifest);
  Require(written.size() <= length && std::equal(written.begin(), written.end(), payload));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > zx::kManifestMaxBytes) return 0;
  const std::vector<std::uint8_t> input(data, data + size);
  Parse(input.data(), std::uint32_t(input.size()));

  // The reader's path: decrypt into a fixed buffer, then parse exactly the payload.
  std::uint8_t plain[zx::kManifestMaxBytes];
  std::int32_t length = std::int32_t(zx::kManifestMaxBytes);
  if (zx::DecryptManifest(input.data(), std::int32_t(size), zx::fuzz::kFuzzKey, plain, length)) {
    const std::vector<std::uint8_t> payload(plain, plain + length);
    Parse(payload.data(), std::uint32_t(payload.size()));
  }
  return 0;
}
