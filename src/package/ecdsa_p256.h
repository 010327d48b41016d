// ECDSA over P-256 with SHA-256, from the platform's own cryptography (the system's on Windows,
// OpenSSL's libcrypto on build servers).
#pragma once
#include <cstdint>
#include <span>

#include "package_signature.h"

namespace zx {

// True only when signature (r||s) is valid for SHA-256 of message under key (X||Y). Never throws.
bool VerifyEcdsaP256(const PackagePublicKey& key, std::span<const std::uint8_t> message,
                     const PackageSignature& signature);

}  // namespace zx
