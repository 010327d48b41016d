#include "signature_report.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "ecdsa_p256.h"
#include "manifest_key.h"
#include "package_manifest.h"
#include "package_verification.h"

namespace zx::tool {
namespace {

constexpr std::string_view kPemBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kPemEnd = "-----END PUBLIC KEY-----";

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

// Strict base64 with white space between characters; false on any other character or bad padding.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  // The low count bits of bits are still waiting for output. For "TWFu", T and W give 12 bits:
  // 0x4D goes out and 4 bits stay for the next digit.
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t digits = 0, padding = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      ++padding;
      continue;
    }
    const int value = Base64Value(c);
    // A digit after '=' is refused, so padding can stand only at the end.
    if (value < 0 || padding != 0) return false;
    ++digits;
    bits = (bits << 6) | std::uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(std::uint8_t(bits >> count));
      bits &= (1u << count) - 1;
    }
  }
  // Two padding characters at most also rule out a lone last digit, which would need three and
  // carries too few bits for a byte.
  return (digits + padding) % 4 == 0 && padding <= 2 && digits != 0;
}

bool PublicKeyFromSpki(std::span<const std::uint8_t> der, PackagePublicKey& key) {
  // The exact length refuses trailing bytes and keeps the comparison and the copy below within
  // der.
  if (der.size() != sizeof kP256SpkiPrefix + kPublicKeyBytes) return false;
  // The prefix is compared byte for byte, not parsed, so any other encoding or curve fails; key is
  // untouched until both checks pass.
  if (!std::equal(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix), der.begin())) return false;
  std::copy(der.begin() + sizeof kP256SpkiPrefix, der.end(), key.begin());
  return true;
}

bool ParsePublicKeyPem(std::string_view text, PackagePublicKey& key, std::string& error) {
  const std::size_t begin = text.find(kPemBegin);
  // A missing begin mark makes end npos too, so the one test below covers both marks.
  const std::size_t end = begin == std::string_view::npos ? begin : text.find(kPemEnd, begin);
  if (end == std::string_view::npos) return error = "no \"-----BEGIN PUBLIC KEY-----\" block", false;
  // This searches the whole text, so a second key after the first END line is refused as well.
  if (text.find(kPemBegin, begin + 1) != std::string_view::npos) return error = "more than one public key", false;
  std::vector<std::uint8_t> der;
  const std::size_t body = begin + kPemBegin.size();
  if (!DecodeBase64(text.substr(body, end - body), der)) return error = "the PEM block is not valid base64", false;
  if (!PublicKeyFromSpki(der, key)) return error = "not an ECDSA P-256 public key with an uncompressed point", false;
  return true;
}

SignatureState CheckFolderSignature(const PackageSigning& signing, const std::string& folder, std::uint32_t version) {
  // The bytes exactly as the library reads them; which key decrypts them does not matter here.
  PackageManifest manifest;
  std::vector<std::uint8_t> bytes;
  ReadPackageManifest(folder + kManifestFileName, MakePackageKey(kBuildManifestKey, version), manifest, nullptr,
                      &bytes);
  return CheckPackageSignature(signing, folder, version, bytes);
}

const char* SignatureStateText(SignatureState state) {
  switch (state) {
    case SignatureState::Valid:
      return "valid";
    case SignatureState::Invalid:
      return "invalid";
    case SignatureState::Missing:
      return "missing";
  }
  // A value outside the enumerators reads as invalid, never as valid.
  return "invalid";
}

}  // namespace zx::tool
