// The Windows tool has no libcrypto: private keys stay on the build server, where packages are signed.
#include "package_signing.h"

namespace zx::tool {

namespace {
constexpr char kNoSigning[] =
    "signing is done by the build server's zandorex-tool (built natively, on OpenSSL's libcrypto); "
    "this Windows tool only checks signatures";
}

bool CanSign(std::string& error) {
  error = kNoSigning;
  return false;
}

bool CheckSigningKey(const std::string&, std::string& error) {
  error = kNoSigning;
  return false;
}

bool GenerateKeyPair(const std::string&, std::string& error) {
  error = kNoSigning;
  return false;
}

bool SignPackageFolder(const std::string&, std::uint32_t, const std::string&, const std::array<std::uint8_t, 16>&,
                       std::string& error) {
  error = kNoSigning;
  return false;
}

}  // namespace zx::tool
