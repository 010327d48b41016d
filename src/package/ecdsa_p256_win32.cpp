// Signature checks through the system's cryptography (bcrypt.dll), with calls Windows 7 has.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "ecdsa_p256.h"

namespace zx {
namespace {

constexpr std::size_t kSha256Bytes = 32;
constexpr std::size_t kCoordinateBytes = kPublicKeyBytes / 2;

// The public key as BCryptImportKeyPair takes it: the ECC key header, then X and Y.
struct EccPublicBlob {
  BCRYPT_ECCKEY_BLOB header;
  std::uint8_t point[kPublicKeyBytes];
};
static_assert(sizeof(EccPublicBlob) == sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeyBytes);

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  explicit Provider(LPCWSTR algorithm) {
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) handle = nullptr;
  }
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};

struct Hash {
  BCRYPT_HASH_HANDLE handle = nullptr;
  ~Hash() {
    if (handle) BCryptDestroyHash(handle);
  }
};

struct Key {
  BCRYPT_KEY_HANDLE handle = nullptr;
  ~Key() {
    if (handle) BCryptDestroyKey(handle);
  }
};

bool Sha256(std::span<const std::uint8_t> message, std::uint8_t (&digest)[kSha256Bytes]) {
  Provider sha(BCRYPT_SHA256_ALGORITHM);
  Hash hash;
  // No hash object buffer: Windows 7 lets the system allocate it.
  return sha.handle && BCRYPT_SUCCESS(BCryptCreateHash(sha.handle, &hash.handle, nullptr, 0, nullptr, 0, 0)) &&
         BCRYPT_SUCCESS(BCryptHashData(hash.handle, const_cast<PUCHAR>(message.data()), ULONG(message.size()), 0)) &&
         BCRYPT_SUCCESS(BCryptFinishHash(hash.handle, digest, kSha256Bytes, 0));
}

}  // namespace

bool VerifyEcdsaP256(const PackagePublicKey& key, std::span<const std::uint8_t> message,
                     const PackageSignature& signature) {
  std::uint8_t digest[kSha256Bytes];
  if (!Sha256(message, digest)) return false;

  Provider ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa.handle) return false;
  EccPublicBlob blob{};
  blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  blob.header.cbKey = kCoordinateBytes;
  std::memcpy(blob.point, key.data(), kPublicKeyBytes);
  Key imported;
  if (!BCRYPT_SUCCESS(BCryptImportKeyPair(ecdsa.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported.handle,
                                          reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0))) {
    return false;
  }
  PackageSignature copy = signature;  // the call takes a non-const buffer
  return BCryptVerifySignature(imported.handle, nullptr, digest, kSha256Bytes, copy.data(), ULONG(copy.size()), 0) ==
         0;  // STATUS_SUCCESS; any other status, the signature included, is a refusal
}

}  // namespace zx
