// Signature checks through OpenSSL's libcrypto, the build server's library.
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <memory>

#include "ecdsa_p256.h"
#include "openssl_handles_native.h"

namespace zx {

bool VerifyEcdsaP256(const PackagePublicKey& key, std::span<const std::uint8_t> message,
                     const PackageSignature& signature) {
  std::uint8_t der[sizeof kP256SpkiPrefix + kPublicKeyBytes];
  std::copy(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix), der);
  std::copy(key.begin(), key.end(), der + sizeof kP256SpkiPrefix);
  // d2i_PUBKEY advances the pointer it is given, so it gets a separate one rather than the array.
  const unsigned char* at = der;
  // Decoding checks that the point lies on the curve.
  const UniquePkey pkey(d2i_PUBKEY(nullptr, &at, long(sizeof der)));
  if (!pkey) return false;

  // libcrypto takes the DER form of (r, s).
  const UniqueEcdsaSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_bin2bn(signature.data(), kSignatureBytes / 2, nullptr);
  BIGNUM* s = BN_bin2bn(signature.data() + kSignatureBytes / 2, kSignatureBytes / 2, nullptr);
  // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds. On every failure here they
  // still belong to this function and are freed by hand; BN_free accepts null.
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return false;
  }
  unsigned char* sigDer = nullptr;
  // Given a null pointer, i2d_ECDSA_SIG allocates the buffer itself, and sigDerOwner then releases
  // it on return.
  const int sigDerBytes = i2d_ECDSA_SIG(sig.get(), &sigDer);
  if (sigDerBytes <= 0) return false;
  const UniqueOpensslBytes sigDerOwner(sigDer);

  const UniqueMdCtx ctx(EVP_MD_CTX_new());
  // The result is compared with 1 because EVP_DigestVerify may return a negative value on error,
  // which would otherwise convert to true.
  return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), sigDer, std::size_t(sigDerBytes), message.data(), message.size()) == 1;
}

}  // namespace zx
