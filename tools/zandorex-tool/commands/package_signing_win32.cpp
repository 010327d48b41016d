// Key pairs and signatures on a Windows build server, through the system's cryptography
// (bcrypt.dll), with calls Windows 7 has. The library is loaded only by the commands that sign,
// as the checks load it only to check: no other command pays for it (under Wine its load starts a
// whole TLS library). The key files are encoded and read by signing_key_pem.cpp.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstring>

#include "sha256.h"
#include "signing_crypto.h"
#include "system_library_win32.h"
#include "unique_handle.h"

namespace zx::tool {
namespace {

constexpr char kBcryptName[] = "bcrypt.dll";
constexpr ULONG kP256Bits = 256;
constexpr ULONG kCoordinateBytes = kPublicKeyBytes / 2;

// The loaded library and the functions signing calls, all found or nothing is signed.
struct Bcrypt {
  HMODULE module = LoadSystemLibrary(kBcryptName);  // the system's copy only
  decltype(&BCryptOpenAlgorithmProvider) openProvider = Find<decltype(openProvider)>("BCryptOpenAlgorithmProvider");
  decltype(&BCryptCloseAlgorithmProvider) closeProvider =
      Find<decltype(closeProvider)>("BCryptCloseAlgorithmProvider");
  decltype(&BCryptGenerateKeyPair) generateKeyPair = Find<decltype(generateKeyPair)>("BCryptGenerateKeyPair");
  decltype(&BCryptFinalizeKeyPair) finalizeKeyPair = Find<decltype(finalizeKeyPair)>("BCryptFinalizeKeyPair");
  decltype(&BCryptExportKey) exportKey = Find<decltype(exportKey)>("BCryptExportKey");
  decltype(&BCryptImportKeyPair) importKeyPair = Find<decltype(importKeyPair)>("BCryptImportKeyPair");
  decltype(&BCryptSignHash) signHash = Find<decltype(signHash)>("BCryptSignHash");
  decltype(&BCryptDestroyKey) destroyKey = Find<decltype(destroyKey)>("BCryptDestroyKey");

  Bcrypt() = default;
  Bcrypt(const Bcrypt&) = delete;
  Bcrypt& operator=(const Bcrypt&) = delete;
  ~Bcrypt() {
    if (module != nullptr) FreeLibrary(module);
  }
  bool complete() const {
    return openProvider && closeProvider && generateKeyPair && finalizeKeyPair && exportKey && importKeyPair &&
           signHash && destroyKey;
  }

 private:
  template <typename Fn>
  Fn Find(const char* name) const {
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
  }
};

struct BcryptAlgTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  const Bcrypt* api = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { api->closeProvider(handle, 0); }
};
struct BcryptKeyTraits {
  using Handle = BCRYPT_KEY_HANDLE;
  const Bcrypt* api = nullptr;
  static Handle None() noexcept { return nullptr; }
  void Close(Handle handle) const noexcept { api->destroyKey(handle); }
};
using UniqueBcryptAlg = UniqueHandle<BcryptAlgTraits>;
using UniqueBcryptKey = UniqueHandle<BcryptKeyTraits>;

// A P-256 private key as BCryptExportKey gives it and BCryptImportKeyPair takes it: the header,
// X, Y, then d. Wiped when it ends.
struct EccPrivateBlob {
  BCRYPT_ECCKEY_BLOB header;
  std::uint8_t point[kPublicKeyBytes];
  std::uint8_t secret[kPrivateScalarBytes];
  ~EccPrivateBlob() { WipeBytes({reinterpret_cast<std::uint8_t*>(this), sizeof *this}); }
};
static_assert(sizeof(EccPrivateBlob) == sizeof(BCRYPT_ECCKEY_BLOB) + kPublicKeyBytes + kPrivateScalarBytes);
static_assert(sizeof(BCRYPT_ECCKEY_BLOB) == 8);

std::string StatusText(const char* call, NTSTATUS status) {
  char text[64];
  std::snprintf(text, sizeof text, "%s failed with status 0x%08lX", call, static_cast<unsigned long>(status));
  return std::string("the system's cryptography (bcrypt.dll): ") + text;
}

// The ECDSA P-256 provider, or why there is none.
bool OpenEcdsa(const Bcrypt& api, UniqueBcryptAlg& provider, std::string& why) {
  if (!api.complete()) return why = "the system's cryptography (bcrypt.dll) cannot be loaded", false;
  BCRYPT_ALG_HANDLE handle = nullptr;
  const NTSTATUS status = api.openProvider(&handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(status)) return why = StatusText("BCryptOpenAlgorithmProvider", status), false;
  provider = UniqueBcryptAlg(handle, {&api});
  return true;
}

}  // namespace

bool MakeKeyPairPem(SecretBytes& privatePem, std::vector<std::uint8_t>& publicPem, std::string& why) {
  // Declared first, so that it is released after every handle made through it.
  const Bcrypt api;
  UniqueBcryptAlg ecdsa;
  if (!OpenEcdsa(api, ecdsa, why)) return false;
  BCRYPT_KEY_HANDLE made = nullptr;
  NTSTATUS status = api.generateKeyPair(ecdsa.get(), &made, kP256Bits, 0);
  if (!BCRYPT_SUCCESS(status)) return why = StatusText("BCryptGenerateKeyPair", status), false;
  const UniqueBcryptKey key(made, {&api});
  if (status = api.finalizeKeyPair(key.get(), 0); !BCRYPT_SUCCESS(status)) {
    return why = StatusText("BCryptFinalizeKeyPair", status), false;
  }
  EccPrivateBlob blob{};
  ULONG written = 0;
  status = api.exportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, reinterpret_cast<PUCHAR>(&blob), sizeof blob,
                         &written, 0);
  if (!BCRYPT_SUCCESS(status)) return why = StatusText("BCryptExportKey", status), false;
  if (written != sizeof blob || blob.header.dwMagic != BCRYPT_ECDSA_PRIVATE_P256_MAGIC ||
      blob.header.cbKey != kCoordinateBytes) {
    return why = "the system's cryptography (bcrypt.dll) gave a key that is not P-256", false;
  }
  SigningKeyPair pair;
  std::memcpy(pair.publicKey.data(), blob.point, kPublicKeyBytes);
  std::memcpy(pair.secret.data(), blob.secret, kPrivateScalarBytes);
  WritePrivateKeyPem(pair, privatePem);
  const std::string publicText = PublicKeyPem(pair.publicKey);
  publicPem.assign(publicText.begin(), publicText.end());
  return true;
}

SignResult SignWithKeyPem(std::span<const std::uint8_t> keyText, std::span<const std::uint8_t> message,
                          PackageSignature& signature, PackagePublicKey& publicKey, std::string& why) {
  SigningKeyPair pair;
  if (ReadPrivateKeyPem(keyText, pair, why) != KeyTextFault::None) return SignResult::BadKey;

  const Bcrypt api;
  UniqueBcryptAlg ecdsa;
  if (!OpenEcdsa(api, ecdsa, why)) return SignResult::Failed;
  EccPrivateBlob blob{};
  blob.header.dwMagic = BCRYPT_ECDSA_PRIVATE_P256_MAGIC;
  blob.header.cbKey = kCoordinateBytes;
  std::memcpy(blob.point, pair.publicKey.data(), kPublicKeyBytes);
  std::memcpy(blob.secret, pair.secret.data(), kPrivateScalarBytes);
  BCRYPT_KEY_HANDLE made = nullptr;
  NTSTATUS status = api.importKeyPair(ecdsa.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, &made,
                                      reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0);
  if (!BCRYPT_SUCCESS(status)) return why = StatusText("BCryptImportKeyPair", status), SignResult::Failed;
  const UniqueBcryptKey key(made, {&api});

  Sha256Digest digest = Sha256(message);
  ULONG written = 0;
  status = api.signHash(key.get(), nullptr, digest.data(), ULONG(digest.size()), signature.data(),
                        ULONG(signature.size()), &written, 0);
  if (!BCRYPT_SUCCESS(status)) return why = StatusText("BCryptSignHash", status), SignResult::Failed;
  if (written != signature.size()) return why = "the system's cryptography (bcrypt.dll) gave a short signature", SignResult::Failed;
  publicKey = pair.publicKey;
  return SignResult::Signed;
}

}  // namespace zx::tool
