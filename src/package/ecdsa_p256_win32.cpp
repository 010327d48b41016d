// Signature checks through the system's cryptography (bcrypt.dll), with calls Windows 7 has. The
// library is loaded for each check and released after it, never imported: a host start with no
// signed package to check pays nothing for it, and under Wine its load initialises a whole TLS
// library.
#include <windows.h>
#include <bcrypt.h>

#include <cstring>

#include "ecdsa_p256.h"
#include "system_library_win32.h"
#include "unique_handle.h"

namespace zx {
namespace {

constexpr std::size_t kSha256Bytes = 32;
constexpr std::size_t kCoordinateBytes = kPublicKeyBytes / 2;
constexpr char kBcryptName[] = "bcrypt.dll";

// The loaded library and the functions the check calls, all found or the check refuses.
struct Bcrypt {
  HMODULE module = LoadSystemLibrary(kBcryptName);  // the system's copy only
  decltype(&BCryptOpenAlgorithmProvider) openProvider = Find<decltype(openProvider)>("BCryptOpenAlgorithmProvider");
  decltype(&BCryptCloseAlgorithmProvider) closeProvider =
      Find<decltype(closeProvider)>("BCryptCloseAlgorithmProvider");
  decltype(&BCryptCreateHash) createHash = Find<decltype(createHash)>("BCryptCreateHash");
  decltype(&BCryptHashData) hashData = Find<decltype(hashData)>("BCryptHashData");
  decltype(&BCryptFinishHash) finishHash = Find<decltype(finishHash)>("BCryptFinishHash");
  decltype(&BCryptDestroyHash) destroyHash = Find<decltype(destroyHash)>("BCryptDestroyHash");
  decltype(&BCryptImportKeyPair) importKeyPair = Find<decltype(importKeyPair)>("BCryptImportKeyPair");
  decltype(&BCryptDestroyKey) destroyKey = Find<decltype(destroyKey)>("BCryptDestroyKey");
  decltype(&BCryptVerifySignature) verifySignature = Find<decltype(verifySignature)>("BCryptVerifySignature");

  Bcrypt() = default;
  Bcrypt(const Bcrypt&) = delete;
  Bcrypt& operator=(const Bcrypt&) = delete;
  ~Bcrypt() {
    if (module != nullptr) FreeLibrary(module);
  }
  bool complete() const {
    return openProvider && closeProvider && createHash && hashData && finishHash && destroyHash && importKeyPair &&
           destroyKey && verifySignature;
  }

 private:
  template <typename Fn>
  Fn Find(const char* name) const {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  }
};

// The public key as BCryptImportKeyPair takes it: the ECC key header, then X and Y.
struct EccPublicBlob {
  BCRYPT_ECCKEY_BLOB header;
  std::uint8_t point[kPublicKeyBytes];
};
static_assert(sizeof(EccPublicBlob) == sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeyBytes);

// Owners of the handles made through a loaded library: each closes through that library's
// functions, so none may outlive the Bcrypt it was made with.
struct BcryptAlgTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  const Bcrypt* api = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { api->closeProvider(handle, 0); }
};
struct BcryptHashTraits {
  using Handle = BCRYPT_HASH_HANDLE;
  const Bcrypt* api = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { api->destroyHash(handle); }
};
struct BcryptKeyTraits {
  using Handle = BCRYPT_KEY_HANDLE;
  const Bcrypt* api = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { api->destroyKey(handle); }
};
using UniqueBcryptAlg = UniqueHandle<BcryptAlgTraits>;
using UniqueBcryptHash = UniqueHandle<BcryptHashTraits>;
using UniqueBcryptKey = UniqueHandle<BcryptKeyTraits>;

UniqueBcryptAlg OpenProvider(const Bcrypt& api, LPCWSTR algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(api.openProvider(&handle, algorithm, nullptr, 0))) handle = nullptr;
  return UniqueBcryptAlg(handle, {&api});
}

bool Sha256(const Bcrypt& api, std::span<const std::uint8_t> message, std::uint8_t (&digest)[kSha256Bytes]) {
  const UniqueBcryptAlg sha = OpenProvider(api, BCRYPT_SHA256_ALGORITHM);
  if (!sha) return false;
  BCRYPT_HASH_HANDLE created = nullptr;
  // No hash object buffer: Windows 7 lets the system allocate it.
  if (!BCRYPT_SUCCESS(api.createHash(sha.get(), &created, nullptr, 0, nullptr, 0, 0))) return false;
  const UniqueBcryptHash hash(created, {&api});
  return BCRYPT_SUCCESS(api.hashData(hash.get(), const_cast<PUCHAR>(message.data()), ULONG(message.size()), 0)) &&
         BCRYPT_SUCCESS(api.finishHash(hash.get(), digest, kSha256Bytes, 0));
}

}  // namespace

bool VerifyEcdsaP256(const PackagePublicKey& key, std::span<const std::uint8_t> message,
                     const PackageSignature& signature) {
  // Declared first, so that it is released after every handle made through it. Without it the
  // package is refused like one whose signature does not verify.
  const Bcrypt api;
  if (!api.complete()) return false;
  std::uint8_t digest[kSha256Bytes];
  if (!Sha256(api, message, digest)) return false;

  const UniqueBcryptAlg ecdsa = OpenProvider(api, BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa) return false;
  EccPublicBlob blob{};
  blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
  blob.header.cbKey = kCoordinateBytes;
  std::memcpy(blob.point, key.data(), kPublicKeyBytes);
  BCRYPT_KEY_HANDLE made = nullptr;
  if (!BCRYPT_SUCCESS(api.importKeyPair(ecdsa.get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, &made,
                                          reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0))) {
    return false;
  }
  const UniqueBcryptKey imported(made, {&api});
  PackageSignature copy = signature;  // the call takes a non-const buffer
  return api.verifySignature(imported.get(), nullptr, digest, kSha256Bytes, copy.data(), ULONG(copy.size()), 0) ==
         0;  // STATUS_SUCCESS; any other status, the signature included, is a refusal
}

}  // namespace zx
