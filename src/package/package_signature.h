// fileinfo.sig: an ECDSA P-256 signature over a package's manifest and the version it is installed
// under, checked against a public key built into the library when the build asks for signed packages.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zx {

inline constexpr char kSignatureFileName[] = "fileinfo.sig";
inline constexpr std::size_t kSignatureBytes = 64;  // r then s, 32 bytes each, most significant first
inline constexpr std::size_t kPublicKeyBytes = 64;  // the point's X then Y, 32 bytes each, most significant first

// Names what is signed and how, so a signature made for anything else never matches. Its 29
// letters and the terminating zero byte are all part of the message.
inline constexpr char kSignatureContext[] = "zandorEx package signature v1";
inline constexpr std::size_t kSignatureContextBytes = sizeof(kSignatureContext);
static_assert(kSignatureContextBytes == 30);
inline constexpr std::size_t kSignedPrefixBytes = kSignatureContextBytes + 4;  // then the version word

// Every P-256 SubjectPublicKeyInfo with an uncompressed point (DER, as PEM public keys hold it)
// is these bytes, then X||Y.
inline constexpr std::uint8_t kP256SpkiPrefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce,
                                                   0x3d, 0x02, 0x01, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d,
                                                   0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};
static_assert(sizeof kP256SpkiPrefix + kPublicKeyBytes == 91);

using PackagePublicKey = std::array<std::uint8_t, kPublicKeyBytes>;
using PackageSignature = std::array<std::uint8_t, kSignatureBytes>;

// Whether the package carries a valid signature. Wrong-length and unreadable files are Invalid.
enum class SignatureState { Valid, Invalid, Missing };

// Checks one ECDSA P-256 signature over SHA-256 of message; false for a malformed key as well.
// Implemented by the platform's cryptography, so a build that never checks never links it.
using SignatureVerifier = bool (*)(const PackagePublicKey& key, std::span<const std::uint8_t> message,
                                   const PackageSignature& signature);

// What the package verification needs to require signatures: the key and the code checking them.
struct PackageSigning {
  PackagePublicKey key{};
  SignatureVerifier verify = nullptr;
};

// The signed message: the context with its zero byte, the version least significant byte first,
// then every byte of fileinfo.dat exactly as read.
std::vector<std::uint8_t> SignedMessage(std::uint32_t version, std::span<const std::uint8_t> manifestFile);

// Reads path: Missing when there is no such file, Invalid unless it holds exactly kSignatureBytes.
SignatureState ReadSignatureFile(const std::string& path, PackageSignature& signature);

// The signature of the package in folder (ending with the separator), installed as version, whose
// fileinfo.dat held manifestFile.
SignatureState CheckPackageSignature(const PackageSigning& signing, const std::string& folder, std::uint32_t version,
                                     std::span<const std::uint8_t> manifestFile);

// This build's requirement: null in unsigned builds, which then never reach any signature code.
const PackageSigning* BuiltInPackageSigning();

}  // namespace zx
