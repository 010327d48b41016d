// Any bytes as an encrypted manifest: the decryption never reads or writes outside the areas it is
// given, and whatever it accepts survives a re-encryption with the same pad count unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_key.h"
#include "manifest_cipher.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zx;
  if (size > 1 << 16) return 0;
  // Exactly sized copies, so that any access past either end is caught.
  const std::vector<std::uint8_t> message(data, data + size);
  const std::int32_t capacity = std::int32_t(size);
  std::vector<std::uint8_t> out(size);
  std::int32_t length = capacity;
  if (!DecryptManifest(message.data(), std::int32_t(size), fuzz::kFuzzKey, out.data(), length)) return 0;

  Require(length >= 0 && length + kManifestFramingBytes <= capacity);
  std::uint8_t first[kTeaBlockBytes];
  TeaDecryptBlock(message.data(), fuzz::kFuzzKey, first);
  const unsigned pad = first[0] & kMaxPadCount;
  Require(std::size_t(length) + kManifestFramingBytes + pad == size);

  const std::vector<std::uint8_t> payload(out.begin(), out.begin() + length);
  const std::vector<std::uint8_t> again = EncryptManifest(payload, fuzz::kFuzzKey, pad, std::uint32_t(size));
  Require(again.size() == size);
  std::vector<std::uint8_t> roundTrip(size);
  std::int32_t roundLength = std::int32_t(size);
  Require(DecryptManifest(again.data(), std::int32_t(again.size()), fuzz::kFuzzKey, roundTrip.data(), roundLength));
  Require(roundLength == length);
  Require(payload.empty() || std::memcmp(roundTrip.data(), payload.data(), payload.size()) == 0);
  return 0;
}
