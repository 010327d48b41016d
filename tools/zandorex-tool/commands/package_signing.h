// Making key pairs and signing package folders, with the same key files and signatures on Linux
// (OpenSSL's libcrypto) and Windows (the system's cryptography).
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace zx::tool {

// Writes prefix + ".key.pem" (PKCS#8, readable by the owner only) and prefix + ".pub.pem"; refuses
// to replace either file. error says why on failure.
bool GenerateKeyPair(const std::string& prefix, std::string& error);

// True when keyPem holds an ECDSA P-256 private key this build can sign with; otherwise false with
// why in error. Nothing is written.
bool CheckSigningKey(const std::string& keyPem, std::string& error);

// Writes folder + "fileinfo.sig": the signature, with the private key in keyPem, of the package's
// fileinfo.dat as installed under version. Refuses a manifest that does not decrypt under the
// package key of keyConstant and version or names another version; checks the signature it made
// before writing it.
bool SignPackageFolder(const std::string& folder, std::uint32_t version, const std::string& keyPem,
                       const std::array<std::uint8_t, 16>& keyConstant, std::string& error);

}  // namespace zx::tool
