// The package signature as the tool reports it: the public key from --public-key or the build, and
// whether a package folder's fileinfo.sig is valid, invalid or missing under it. Commands that look
// at an installed package (verify, inspect, status, install) share these.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package_signature.h"

namespace zx::tool {

// Strict base64 with white space between characters, appended to out; false on any other
// character or bad padding.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

// The public key of a DER SubjectPublicKeyInfo: only ECDSA P-256 with an uncompressed point.
bool PublicKeyFromSpki(std::span<const std::uint8_t> der, PackagePublicKey& key);
// The same from the text of a PEM file holding one "PUBLIC KEY" block.
bool ParsePublicKeyPem(std::string_view text, PackagePublicKey& key, std::string& error);

// The signature of the package in folder (ending with the separator) installed as version, over
// the fileinfo.dat it holds now. A manifest that cannot be read leaves nothing to verify: Invalid.
SignatureState CheckFolderSignature(const PackageSigning& signing, const std::string& folder, std::uint32_t version);

// "valid", "invalid" or "missing".
const char* SignatureStateText(SignatureState state);

}  // namespace zx::tool
