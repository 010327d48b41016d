// The Windows tool makes no keys and signs nothing: its command table refuses keygen, sign and
// pack --sign before any of these is reached.
#include "package_signing.h"

namespace zx::tool {
namespace {

constexpr char kNotHere[] = "this build makes and uses no private keys";

}  // namespace

bool GenerateKeyPair(const std::string&, std::string& error) { return error = kNotHere, false; }

bool CheckSigningKey(const std::string&, std::string& error) { return error = kNotHere, false; }

bool SignPackageFolder(const std::string&, std::uint32_t, const std::string&, const std::array<std::uint8_t, 16>&,
                       std::string& error) {
  return error = kNotHere, false;
}

}  // namespace zx::tool
