// Key pairs and signatures on Linux build servers, with OpenSSL's libcrypto, in memory only.
#include <openssl/bio.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "openssl_handles_native.h"
#include "signature_report.h"
#include "signing_crypto.h"

namespace zx::tool {
namespace {

using Pkey = UniquePkey;

constexpr char kP256GroupName[] = "prime256v1";

bool IsP256(EVP_PKEY* pkey) {
  char group[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_is_a(pkey, "EC") && EVP_PKEY_get_group_name(pkey, group, sizeof group, &length) == 1 &&
         std::strcmp(group, kP256GroupName) == 0;
}

// What a PEM writer put into bio, as bytes for a file.
void BioBytes(BIO* bio, std::vector<std::uint8_t>& bytes) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  bytes.reserve(n > 0 ? std::size_t(n) : 0);
  if (n > 0) bytes.assign(data, data + n);
}

bool PublicKeyOf(EVP_PKEY* pkey, PackagePublicKey& key) {
  unsigned char* der = nullptr;
  const int length = i2d_PUBKEY(pkey, &der);
  if (length <= 0) return false;
  const UniqueOpensslBytes owner(der);
  return PublicKeyFromSpki(std::span<const std::uint8_t>(der, std::size_t(length)), key);
}

// The DER signature that libcrypto makes, as r||s.
bool RawSignature(const std::vector<unsigned char>& der, PackageSignature& signature) {
  const unsigned char* at = der.data();
  UniqueEcdsaSig sig(d2i_ECDSA_SIG(nullptr, &at, long(der.size())));
  if (!sig) return false;
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  constexpr int kHalf = int(kSignatureBytes / 2);
  return BN_bn2binpad(r, signature.data(), kHalf) == kHalf && BN_bn2binpad(s, signature.data() + kHalf, kHalf) == kHalf;
}

bool Sign(EVP_PKEY* pkey, std::span<const std::uint8_t> message, PackageSignature& signature) {
  UniqueMdCtx ctx(EVP_MD_CTX_new());
  std::size_t length = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &length, message.data(), message.size()) != 1) {
    return false;
  }
  std::vector<unsigned char> der(length);
  if (EVP_DigestSign(ctx.get(), der.data(), &length, message.data(), message.size()) != 1) return false;
  der.resize(length);
  return RawSignature(der, signature);
}

}  // namespace

bool MakeKeyPairPem(SecretBytes& privatePem, std::vector<std::uint8_t>& publicPem, std::string& why) {
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!pkey) return why = "libcrypto could not make a P-256 key", false;
  // In secure memory, cleansed when freed: the private key's text goes nowhere but its file.
  const UniqueBio privateText(BIO_new(BIO_s_secmem()));
  const UniqueBio publicText(BIO_new(BIO_s_mem()));
  if (!privateText || !publicText ||
      PEM_write_bio_PKCS8PrivateKey(privateText.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicText.get(), pkey.get()) != 1) {
    return why = "libcrypto could not write the key pair", false;
  }
  BioBytes(privateText.get(), privatePem.bytes);
  BioBytes(publicText.get(), publicPem);
  return true;
}

SignResult SignWithKeyPem(std::span<const std::uint8_t> keyText, std::span<const std::uint8_t> message,
                          PackageSignature& signature, PackagePublicKey& publicKey, std::string& why) {
  Pkey pkey;
  if (const UniqueBio bio(BIO_new_mem_buf(keyText.data(), int(keyText.size()))); bio) {
    pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  }
  if (!pkey) return why = "not a PEM private key", SignResult::BadKey;
  if (!IsP256(pkey.get())) return why = "not an ECDSA P-256 key", SignResult::BadKey;
  if (!Sign(pkey.get(), message, signature) || !PublicKeyOf(pkey.get(), publicKey)) {
    return why = "libcrypto could not sign", SignResult::Failed;
  }
  return SignResult::Signed;
}

}  // namespace zx::tool
