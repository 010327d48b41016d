// Key pairs and signatures on the build server, with OpenSSL's libcrypto. Keys are read and
// written through the store files, as every file of the tool is; libcrypto sees memory only.
#include <openssl/bio.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "ecdsa_p256.h"
#include "file_facts.h"
#include "openssl_handles_native.h"
#include "package_manifest.h"
#include "package_signing.h"
#include "package_verification.h"
#include "signature_report.h"
#include "store_files.h"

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

bool LoadSigningKey(const std::string& keyPem, Pkey& pkey, std::string& error) {
  std::vector<std::uint8_t> text;
  std::string why;
  const FileRead read = ReadHeldFile(keyPem, text, why);
  if (read != FileRead::Read) {
    return error = "cannot open " + keyPem + ": " + (read == FileRead::Absent ? std::strerror(ENOENT) : why), false;
  }
  {
    const UniqueBio bio(BIO_new_mem_buf(text.data(), int(text.size())));
    if (bio) pkey.reset(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
  }
  OPENSSL_cleanse(text.data(), text.size());  // no copy of the private key outlives the command's need
  if (!pkey) return error = keyPem + ": not a PEM private key", false;
  if (!IsP256(pkey.get())) return error = keyPem + ": not an ECDSA P-256 key", false;
  return true;
}

// What a PEM writer put into bio, as bytes for a file.
std::vector<std::uint8_t> BioBytes(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return n > 0 ? std::vector<std::uint8_t>(data, data + n) : std::vector<std::uint8_t>();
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

bool Sign(EVP_PKEY* pkey, const std::vector<std::uint8_t>& message, PackageSignature& signature) {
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

bool CheckSigningKey(const std::string& keyPem, std::string& error) {
  Pkey pkey;
  return LoadSigningKey(keyPem, pkey, error);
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
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!pkey) return error = "libcrypto could not make a P-256 key", false;

  // In secure memory, cleansed when freed: the private key's text goes nowhere but its file.
  const UniqueBio privateText(BIO_new(BIO_s_secmem()));
  const UniqueBio publicText(BIO_new(BIO_s_mem()));
  if (!privateText || !publicText ||
      PEM_write_bio_PKCS8PrivateKey(privateText.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      PEM_write_bio_PUBKEY(publicText.get(), pkey.get()) != 1) {
    return error = "libcrypto could not write the key pair", false;
  }
  std::vector<std::uint8_t> privateBytes = BioBytes(privateText.get());
  const bool privateWritten = WriteNewFile(privatePath, privateBytes, error, Access::OwnerOnly);
  OPENSSL_cleanse(privateBytes.data(), privateBytes.size());
  if (!privateWritten) return false;
  if (!WriteNewFile(publicPath, BioBytes(publicText.get()), error)) {
    // Half a key pair is no use, and a private key left behind is one more copy to guard.
    std::string failed;
    RemoveTree(privatePath, failed);
    return false;
  }
  return true;
}

bool SignPackageFolder(const std::string& folder, std::uint32_t version, const std::string& keyPem,
                       const std::array<std::uint8_t, 16>& keyConstant, std::string& error) {
  Pkey pkey;
  if (!LoadSigningKey(keyPem, pkey, error)) return false;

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

  const std::vector<std::uint8_t> message = SignedMessage(version, bytes);
  PackageSignature signature{};
  PackagePublicKey publicKey{};
  if (!Sign(pkey.get(), message, signature) || !PublicKeyOf(pkey.get(), publicKey) ||
      !VerifyEcdsaP256(publicKey, message, signature)) {
    return error = "libcrypto could not sign " + manifestPath, false;
  }

  // Beside the target and renamed over it, so a reader never sees part of a signature.
  const std::string target = folder + kSignatureFileName;
  const std::string temp = target + ".tmp";
  return ReplaceFileWith(target, temp, signature, error);
}

}  // namespace zx::tool
