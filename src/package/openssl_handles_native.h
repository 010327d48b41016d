// Owners for the libcrypto objects the native signature code makes, so that every way out of it
// frees them. The library and the tool both take theirs from here.
#pragma once
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <memory>

namespace zx {

struct PkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct SigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
// Buffers that libcrypto allocates for its caller, such as the output of an i2d_ encoder.
struct OpensslFree {
  void operator()(unsigned char* p) const { OPENSSL_free(p); }
};

using UniquePkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using UniqueEcdsaSig = std::unique_ptr<ECDSA_SIG, SigFree>;
using UniqueMdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using UniqueBio = std::unique_ptr<BIO, BioFree>;
using UniqueOpensslBytes = std::unique_ptr<unsigned char, OpensslFree>;

}  // namespace zx
