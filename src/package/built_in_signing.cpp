// The build's package signing key. Kept alone in its file: a test build of the library compiles it
// again with a throw-away key, and unsigned builds reference no signature verifier from here.
#include "ecdsa_p256.h"
#include "package_public_key.h"
#include "package_signature.h"

namespace zx {

const PackageSigning* BuiltInPackageSigning() {
  if constexpr (kPackagesSigned) {
    static constexpr PackageSigning signing{kBuildPackagePublicKey, &VerifyEcdsaP256};
    return &signing;
  } else {
    return nullptr;
  }
}

}  // namespace zx
