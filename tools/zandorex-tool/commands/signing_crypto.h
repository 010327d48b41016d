// The platform's half of keygen and sign: a new key pair and a signature, in memory only. Linux
// uses OpenSSL's libcrypto; Windows the system's cryptography (bcrypt.dll). The files, the
// manifest checks and the check of every signature made are package_signing.cpp's, alike for both.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "package_signature.h"
#include "signing_key_pem.h"

namespace zx::tool {

// A new P-256 key pair: privatePem as keygen writes it (PKCS#8), publicPem the SubjectPublicKeyInfo.
// False with why when the platform cannot make one.
bool MakeKeyPairPem(SecretBytes& privatePem, std::vector<std::uint8_t>& publicPem, std::string& why);

enum class SignResult {
  Signed,
  BadKey,  // keyText holds no ECDSA P-256 private key this build can use; why says what it holds
  Failed,  // the platform's cryptography failed; why names it
};

// The signature of message (SHA-256, ECDSA P-256) with the private key of keyText, a PEM file's
// bytes, and the public key that checks it.
SignResult SignWithKeyPem(std::span<const std::uint8_t> keyText, std::span<const std::uint8_t> message,
                          PackageSignature& signature, PackagePublicKey& publicKey, std::string& why);

}  // namespace zx::tool
