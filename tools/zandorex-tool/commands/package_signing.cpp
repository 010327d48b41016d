// Key pair files and signed package folders, the same on Linux and Windows: the platform's
// cryptography (signing_crypto.h) only makes keys and signatures in memory, and every signature is
// checked with the library's own verifier before it is written.
#include <cerrno>
#include <cstring>

#include "ecdsa_p256.h"
#include "file_facts.h"
#include "package_manifest.h"
#include "package_signing.h"
#include "package_verification.h"
#include "signing_crypto.h"
#include "store_files.h"

namespace zx::tool {
namespace {

// Far above any P-256 key file; the whole text is held in one buffer reserved at this size.
constexpr std::size_t kKeyFileMaxBytes = 16 * 1024;

// The signature CheckSigningKey makes to prove a key, never written anywhere.
constexpr std::uint8_t kProbeMessage[] = {'k', 'e', 'y', ' ', 'c', 'h', 'e', 'c', 'k'};

bool ReadKeyFile(const std::string& keyPem, SecretBytes& text, std::string& error) {
  text.bytes.reserve(kKeyFileMaxBytes);
  bool tooLarge = false;
  std::string why;
  const FileRead read = ReadFileInPieces(keyPem, [&](std::span<const std::uint8_t> piece) {
    if (text.bytes.size() + piece.size() > kKeyFileMaxBytes) tooLarge = true;
    if (!tooLarge) text.bytes.insert(text.bytes.end(), piece.begin(), piece.end());
  }, why);
  if (read != FileRead::Read) {
    return error = "cannot open " + keyPem + ": " + (read == FileRead::Absent ? std::strerror(ENOENT) : why), false;
  }
  if (tooLarge) return error = keyPem + ": not a PEM private key", false;
  return true;
}

// Signs message with the key file's key and checks the signature with its public key, as a
// signed library will: a key file whose public key is not its private key's signs nothing.
bool SignAndCheck(const std::string& keyPem, std::span<const std::uint8_t> keyText,
                  std::span<const std::uint8_t> message, PackageSignature& signature, std::string& error) {
  PackagePublicKey publicKey{};
  std::string why;
  switch (SignWithKeyPem(keyText, message, signature, publicKey, why)) {
    case SignResult::Signed:
      break;
    case SignResult::BadKey:
      return error = keyPem + ": " + why, false;
    case SignResult::Failed:
      return error = why, false;
  }
  if (!VerifyEcdsaP256(publicKey, message, signature)) {
    return error = keyPem + ": its public key does not check what its private key signs", false;
  }
  return true;
}

}  // namespace

bool CheckSigningKey(const std::string& keyPem, std::string& error) {
  SecretBytes text;
  PackageSignature signature{};
  return ReadKeyFile(keyPem, text, error) && SignAndCheck(keyPem, text.bytes, kProbeMessage, signature, error);
}

bool GenerateKeyPair(const std::string& prefix, std::string& error) {
  const std::string privatePath = prefix + ".key.pem";
  const std::string publicPath = prefix + ".pub.pem";
  for (const std::string& path : {privatePath, publicPath}) {
    if (PathExists(path)) return error = path + " exists already; nothing written", false;
  }
  // The key's folder is made when missing, for its owner alone, as the private key inside it is.
  const std::size_t sep = privatePath.find_last_of("\\/");
  const std::string folder = sep == std::string::npos ? std::string() : privatePath.substr(0, sep + 1);
  if (!folder.empty() && !MakeFolders(folder, Access::OwnerOnly)) {
    return error = "cannot create the folder " + folder + "; nothing written", false;
  }
  SecretBytes privateText;
  std::vector<std::uint8_t> publicText;
  if (!MakeKeyPairPem(privateText, publicText, error)) return false;
  if (!WriteNewFile(privatePath, privateText.bytes, error, Access::OwnerOnly)) return false;
  if (!WriteNewFile(publicPath, publicText, error)) {
    // Half a key pair is no use, and a private key left behind is one more copy to guard.
    std::string failed;
    RemoveTree(privatePath, failed);
    return false;
  }
  return true;
}

bool SignPackageFolder(const std::string& folder, std::uint32_t version, const std::string& keyPem,
                       const std::array<std::uint8_t, 16>& keyConstant, std::string& error) {
  SecretBytes keyText;
  if (!ReadKeyFile(keyPem, keyText, error)) return false;

  // Exactly the bytes the library will read; signing what it would refuse anyway helps nobody.
  const std::string manifestPath = folder + kManifestFileName;
  PackageManifest manifest;
  std::vector<std::uint8_t> bytes;
  ManifestFailure why;
  if (!ReadPackageManifest(manifestPath, MakePackageKey(keyConstant, version), manifest, &why, &bytes)) {
    if (QueryFileSize(manifestPath) == kFileNotFound) {
      return error = manifestPath + " is missing: pack the folder first (pack DIR --version " +
                     std::to_string(version) + "); nothing signed",
             false;
    }
    if (why.step == ManifestStep::Open || why.step == ManifestStep::Read) {
      return error = manifestPath + " cannot be read; nothing signed", false;
    }
    return error = manifestPath + " does not decrypt as the manifest of version " + std::to_string(version) +
                   " under the manifest key; nothing signed",
           false;
  }
  if (manifest.packageVersion != version) {
    return error = manifestPath + " names package " + std::to_string(manifest.packageVersion) + ", not " +
                   std::to_string(version) + "; nothing signed",
           false;
  }

  PackageSignature signature{};
  if (!SignAndCheck(keyPem, keyText.bytes, SignedMessage(version, bytes), signature, error)) {
    return error += " (" + manifestPath + " not signed)", false;
  }

  // Beside the target and renamed over it, so a reader never sees part of a signature.
  const std::string target = folder + kSignatureFileName;
  const std::string temp = target + ".tmp";
  return ReplaceFileWith(target, temp, signature, error);
}

}  // namespace zx::tool
