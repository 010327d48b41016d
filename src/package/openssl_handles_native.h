// Owners for the libcrypto objects the native signature code makes, so that every way out of it
// frees them.
#pragma once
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

}  // namespace zx
