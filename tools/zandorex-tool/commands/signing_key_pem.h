// The key files of the signing commands as bytes: the private key as PKCS#8 PEM and the public key
// as SubjectPublicKeyInfo PEM, exactly as libcrypto writes them, so that a key made by either tool
// signs with both. No system calls: the platform's cryptography sees only the key's numbers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package_signature.h"

namespace zx::tool {

inline constexpr std::size_t kPrivateScalarBytes = 32;  // d, most significant byte first

// Overwrites bytes with zeros in a way the compiler keeps, so that no copy of a private key
// outlives its use in freed memory.
void WipeBytes(std::span<std::uint8_t> bytes);

// Bytes that hold a private key, wiped when their owner ends. Reserve before growing: a
// reallocation leaves the old buffer unwiped.
struct SecretBytes {
  std::vector<std::uint8_t> bytes;
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { WipeBytes(bytes); }
};

// A P-256 key pair: the secret scalar d and its public point. Wiped when it ends.
struct SigningKeyPair {
  std::array<std::uint8_t, kPrivateScalarBytes> secret{};
  PackagePublicKey publicKey{};
  SigningKeyPair() = default;
  SigningKeyPair(const SigningKeyPair&) = delete;
  SigningKeyPair& operator=(const SigningKeyPair&) = delete;
  ~SigningKeyPair() { WipeBytes(secret); }
};

// "-----BEGIN PRIVATE KEY-----": the unencrypted PKCS#8 of the pair, with the public point in it,
// in lines of 64 base64 characters, each ending in "\n".
void WritePrivateKeyPem(const SigningKeyPair& key, SecretBytes& pem);
// "-----BEGIN PUBLIC KEY-----": the SubjectPublicKeyInfo with the uncompressed point.
std::string PublicKeyPem(const PackagePublicKey& key);

enum class KeyTextFault {
  None,
  NotPrivateKey,  // no private key block, or one that does not decode as one
  NotP256,        // a private key of another algorithm or curve
  Encrypted,      // a passphrase-protected key
  NoPublicPoint,  // a P-256 key without its public point, or with a compressed one
};

// The first private key block of text: unencrypted PKCS#8 ("PRIVATE KEY", as keygen writes) or
// SEC1 ("EC PRIVATE KEY"), either holding the uncompressed public point. why says what is wrong.
KeyTextFault ReadPrivateKeyPem(std::span<const std::uint8_t> text, SigningKeyPair& key, std::string& why);

}  // namespace zx::tool
