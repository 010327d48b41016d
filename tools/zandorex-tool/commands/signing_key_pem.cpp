#include "signing_key_pem.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "signature_report.h"

namespace zx::tool {
namespace {

// The PKCS#8 that libcrypto writes for a P-256 key, around d and the point: version 0, the
// algorithm ecPublicKey on prime256v1, then the SEC1 ECPrivateKey (version 1, d, and the point as
// [1] BIT STRING) in an OCTET STRING. Every such key has this exact layout.
constexpr std::uint8_t kPkcs8BeforeSecret[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86,
                                               0x48, 0xce, 0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                               0x03, 0x01, 0x07, 0x04, 0x6d, 0x30, 0x6b, 0x02, 0x01, 0x01, 0x04, 0x20};
constexpr std::uint8_t kPkcs8BeforePoint[] = {0xa1, 0x44, 0x03, 0x42, 0x00, 0x04};
constexpr std::size_t kPkcs8Bytes = 3 + 0x87;
static_assert(sizeof kPkcs8BeforeSecret + kPrivateScalarBytes + sizeof kPkcs8BeforePoint + kPublicKeyBytes ==
              kPkcs8Bytes);

constexpr std::uint8_t kEcPublicKeyOid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01};
constexpr std::uint8_t kPrime256v1Oid[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};

// The order n of the P-256 group: a secret scalar lies in [1, n-1].
constexpr std::uint8_t kGroupOrder[kPrivateScalarBytes] = {
    0xff, 0xff, 0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xbc, 0xe6, 0xfa, 0xad, 0xa7, 0x17, 0x9e, 0x84, 0xf3, 0xb9, 0xca, 0xc2, 0xfc, 0x63, 0x25, 0x51};

constexpr std::size_t kPemLineChars = 64;  // as libcrypto breaks its lines

enum : std::uint8_t {
  kInteger = 0x02,
  kBitString = 0x03,
  kOctetString = 0x04,
  kOid = 0x06,
  kSequence = 0x30,
  kContext0 = 0xa0,
  kContext1 = 0xa1,
};

// One DER element after another; definite lengths in their shortest form only.
struct DerReader {
  std::span<const std::uint8_t> rest;

  bool next(std::uint8_t tag, std::span<const std::uint8_t>& body) {
    if (rest.size() < 2 || rest[0] != tag) return false;
    std::size_t length = rest[1], header = 2;
    if (length == 0x81) {
      if (rest.size() < 3 || rest[2] < 0x80) return false;
      length = rest[2], header = 3;
    } else if (length == 0x82) {
      if (rest.size() < 4 || rest[2] == 0) return false;
      length = std::size_t(rest[2]) << 8 | rest[3], header = 4;
      if (length < 0x100) return false;
    } else if (length > 0x7f) {
      return false;
    }
    if (rest.size() - header < length) return false;
    body = rest.subspan(header, length);
    rest = rest.subspan(header + length);
    return true;
  }
  bool at(std::uint8_t tag) const { return !rest.empty() && rest[0] == tag; }
  bool done() const { return rest.empty(); }
};

bool Equal(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> expected) {
  return std::equal(bytes.begin(), bytes.end(), expected.begin(), expected.end());
}

bool SmallInteger(DerReader& der, std::uint8_t& value) {
  std::span<const std::uint8_t> body;
  if (!der.next(kInteger, body) || body.size() != 1) return false;
  value = body[0];
  return true;
}

// The curve OID, from the key's [0] parameters or its PKCS#8 algorithm.
KeyTextFault CurveFault(std::span<const std::uint8_t> oid) {
  return Equal(oid, kPrime256v1Oid) ? KeyTextFault::None : KeyTextFault::NotP256;
}

// SEC1 ECPrivateKey: version 1, d, the [0] curve (optional where PKCS#8 names it), the [1] point.
KeyTextFault ReadEcPrivateKey(std::span<const std::uint8_t> der, bool curveNamed, SigningKeyPair& key,
                              std::string& why) {
  DerReader outer{der};
  std::span<const std::uint8_t> body, secret;
  std::uint8_t version = 0;
  if (!outer.next(kSequence, body) || !outer.done()) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  DerReader fields{body};
  if (!SmallInteger(fields, version) || version != 1 || !fields.next(kOctetString, secret) || secret.empty() ||
      secret.size() > kPrivateScalarBytes) {
    return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  }
  if (fields.at(kContext0)) {
    std::span<const std::uint8_t> parameters, oid;
    if (!fields.next(kContext0, parameters)) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
    DerReader inner{parameters};
    if (!inner.next(kOid, oid) || !inner.done() || CurveFault(oid) != KeyTextFault::None) {
      return why = "not an ECDSA P-256 key", KeyTextFault::NotP256;
    }
    curveNamed = true;
  }
  // Explicit curve parameters instead of the curve's name are not read.
  if (!curveNamed) return why = "not an ECDSA P-256 key", KeyTextFault::NotP256;
  std::span<const std::uint8_t> point;
  if (fields.at(kContext1)) {
    std::span<const std::uint8_t> wrapped;
    if (!fields.next(kContext1, wrapped)) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
    DerReader inner{wrapped};
    if (!inner.next(kBitString, point) || !inner.done()) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  }
  if (!fields.done()) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;

  // d, padded to its full width: some writers drop leading zero bytes.
  key.secret.fill(0);
  std::copy(secret.begin(), secret.end(), key.secret.end() - std::ptrdiff_t(secret.size()));
  const bool zero = std::all_of(key.secret.begin(), key.secret.end(), [](std::uint8_t b) { return b == 0; });
  if (zero || !std::lexicographical_compare(key.secret.begin(), key.secret.end(), std::begin(kGroupOrder),
                                            std::end(kGroupOrder))) {
    return why = "not an ECDSA P-256 key (its secret is out of range)", KeyTextFault::NotP256;
  }
  // The point is what signing needs besides d; working it out from d is left to libcrypto, so a
  // file without it (or with the compressed form) is refused here.
  if (point.size() != 2 + kPublicKeyBytes || point[0] != 0 || point[1] != 0x04) {
    return why = "the key file does not hold its public key uncompressed (rewrite it with `openssl pkey -in KEY "
                 "-out KEY2`)",
           KeyTextFault::NoPublicPoint;
  }
  std::copy(point.begin() + 2, point.end(), key.publicKey.begin());
  return KeyTextFault::None;
}

// PKCS#8 PrivateKeyInfo (version 0) or OneAsymmetricKey (version 1) around an ECPrivateKey.
KeyTextFault ReadPkcs8(std::span<const std::uint8_t> der, SigningKeyPair& key, std::string& why) {
  DerReader outer{der};
  std::span<const std::uint8_t> body, algorithm, algorithmOid, privateKey;
  std::uint8_t version = 0;
  if (!outer.next(kSequence, body) || !outer.done()) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  DerReader fields{body};
  if (!SmallInteger(fields, version) || version > 1 || !fields.next(kSequence, algorithm)) {
    return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  }
  DerReader identifier{algorithm};
  if (!identifier.next(kOid, algorithmOid)) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  std::span<const std::uint8_t> curveOid;
  if (!Equal(algorithmOid, kEcPublicKeyOid) || !identifier.next(kOid, curveOid) || !identifier.done() ||
      CurveFault(curveOid) != KeyTextFault::None) {
    return why = "not an ECDSA P-256 key", KeyTextFault::NotP256;
  }
  // Attributes ([0]) and a second copy of the public key ([1]) may follow; the inner key's point
  // is the one used.
  if (!fields.next(kOctetString, privateKey)) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  return ReadEcPrivateKey(privateKey, true, key, why);
}

struct PemBlock {
  std::string_view label;
  std::size_t begin = std::string_view::npos;  // of the "-----BEGIN" line
};

std::string_view Body(std::string_view text, const PemBlock& block) {
  const std::string begin = "-----BEGIN " + std::string(block.label) + "-----";
  const std::string end = "-----END " + std::string(block.label) + "-----";
  const std::size_t from = block.begin + begin.size();
  const std::size_t to = text.find(end, from);
  return to == std::string_view::npos ? std::string_view() : text.substr(from, to - from);
}

void AppendBase64Lines(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t column = 0;
  auto put = [&](char c) {
    out.push_back(std::uint8_t(c));
    if (++column == kPemLineChars) out.push_back('\n'), column = 0;
  };
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t left = bytes.size() - at;
    const std::uint32_t group = std::uint32_t(bytes[at]) << 16 | (left > 1 ? std::uint32_t(bytes[at + 1]) << 8 : 0) |
                                (left > 2 ? bytes[at + 2] : 0);
    put(kDigits[group >> 18 & 63]);
    put(kDigits[group >> 12 & 63]);
    put(left > 1 ? kDigits[group >> 6 & 63] : '=');
    put(left > 2 ? kDigits[group & 63] : '=');
  }
  if (column != 0) out.push_back('\n');
}

void AppendText(std::string_view text, std::vector<std::uint8_t>& out) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

void WipeBytes(std::span<std::uint8_t> bytes) {
  volatile std::uint8_t* at = bytes.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) at[i] = 0;
}

void WritePrivateKeyPem(const SigningKeyPair& key, SecretBytes& pem) {
  SecretBytes der;
  der.bytes.reserve(kPkcs8Bytes);
  der.bytes.assign(std::begin(kPkcs8BeforeSecret), std::end(kPkcs8BeforeSecret));
  der.bytes.insert(der.bytes.end(), key.secret.begin(), key.secret.end());
  der.bytes.insert(der.bytes.end(), std::begin(kPkcs8BeforePoint), std::end(kPkcs8BeforePoint));
  der.bytes.insert(der.bytes.end(), key.publicKey.begin(), key.publicKey.end());
  pem.bytes.clear();
  pem.bytes.reserve(64 + kPkcs8Bytes * 2);  // the whole text, so that it is never moved
  AppendText("-----BEGIN PRIVATE KEY-----\n", pem.bytes);
  AppendBase64Lines(der.bytes, pem.bytes);
  AppendText("-----END PRIVATE KEY-----\n", pem.bytes);
}

std::string PublicKeyPem(const PackagePublicKey& key) {
  std::vector<std::uint8_t> der(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix));
  der.insert(der.end(), key.begin(), key.end());
  std::vector<std::uint8_t> text;
  AppendText("-----BEGIN PUBLIC KEY-----\n", text);
  AppendBase64Lines(der, text);
  AppendText("-----END PUBLIC KEY-----\n", text);
  return std::string(text.begin(), text.end());
}

KeyTextFault ReadPrivateKeyPem(std::span<const std::uint8_t> bytes, SigningKeyPair& key, std::string& why) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The first private key block counts, as with libcrypto; others (EC PARAMETERS) are passed over.
  PemBlock first;
  for (std::string_view label : {"PRIVATE KEY", "EC PRIVATE KEY", "ENCRYPTED PRIVATE KEY"}) {
    const std::size_t at = text.find("-----BEGIN " + std::string(label) + "-----");
    if (at < first.begin) first = {label, at};
  }
  if (first.begin == std::string_view::npos) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  const std::string_view body = Body(text, first);
  if (first.label == "ENCRYPTED PRIVATE KEY" || body.find("ENCRYPTED") != std::string_view::npos) {
    return why = "the private key is encrypted; this tool signs with unencrypted keys as keygen writes them",
           KeyTextFault::Encrypted;
  }
  SecretBytes der;
  der.bytes.reserve(body.size());  // decoding never grows past it, so no copy is left behind
  if (body.empty() || !DecodeBase64(body, der.bytes)) return why = "not a PEM private key", KeyTextFault::NotPrivateKey;
  return first.label == "PRIVATE KEY" ? ReadPkcs8(der.bytes, key, why) : ReadEcPrivateKey(der.bytes, false, key, why);
}

}  // namespace zx::tool
