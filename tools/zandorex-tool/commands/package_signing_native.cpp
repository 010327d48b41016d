// Key pairs and signatures on the build server, with OpenSSL's libcrypto.
#include <fcntl.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "ecdsa_p256.h"
#include "openssl_handles_native.h"
#include "file_facts.h"
#include "input_file.h"
#include "package_manifest.h"
#include "package_signing.h"
#include "store_files.h"
#include "package_verification.h"
#include "signature_report.h"

namespace zx::tool {
namespace {

using Pkey = UniquePkey;
using File = std::unique_ptr<std::FILE, FileCloser>;

constexpr char kP256GroupName[] = "prime256v1";

// A new file only: an existing key is never overwritten. mode is applied before anything is written.
File CreateNew(const std::string& path, mode_t mode, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot create " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  if (::fchmod(fd, mode) != 0) {
    error = "cannot set the permissions of " + path + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) ::close(fd);
  return File(file);
}

bool IsP256(EVP_PKEY* pkey) {
  char group[64] = {};
  std::size_t length = 0;
  return EVP_PKEY_is_a(pkey, "EC") && EVP_PKEY_get_group_name(pkey, group, sizeof group, &length) == 1 &&
         std::strcmp(group, kP256GroupName) == 0;
}

bool LoadSigningKey(const std::string& keyPem, Pkey& pkey, std::string& error) {
  {
    File file(std::fopen(HostPath(keyPem).c_str(), "rb"));
    if (!file) return error = "cannot open " + keyPem + ": " + std::strerror(errno), false;
    pkey.reset(PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr));
  }
  if (!pkey) return error = keyPem + ": not a PEM private key", false;
  if (!IsP256(pkey.get())) return error = keyPem + ": not an ECDSA P-256 key", false;
  return true;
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
  std::error_code ec;
  for (const std::string& path : {privatePath, publicPath}) {
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) {
      return error = path + " exists already; nothing written", false;
    }
  }
  // The key's folder is made when missing, for its owner alone, as the private key inside it is.
  const std::filesystem::path folder = std::filesystem::path(privatePath).parent_path();
  if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
    if (!std::filesystem::create_directories(folder, ec) && ec) {
      return error = "cannot create the folder " + folder.string() + ": " + ec.message() + "; nothing written", false;
    }
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  }
  Pkey pkey(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!pkey) return error = "libcrypto could not make a P-256 key", false;

  File privateFile = CreateNew(privatePath, S_IRUSR | S_IWUSR, error);
  if (!privateFile) return false;
  const bool privateWritten =
      PEM_write_PKCS8PrivateKey(privateFile.get(), pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
      std::fflush(privateFile.get()) == 0;
  privateFile.reset();
  // Half a key pair is no use, and a private key left behind is one more copy to guard.
  if (!privateWritten) {
    std::filesystem::remove(privatePath, ec);
    return error = "cannot write " + privatePath, false;
  }
  File publicFile = CreateNew(publicPath, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH, error);
  const bool publicCreated = bool(publicFile);
  const bool publicWritten =
      publicCreated && PEM_write_PUBKEY(publicFile.get(), pkey.get()) == 1 && std::fflush(publicFile.get()) == 0;
  publicFile.reset();
  if (!publicWritten) {
    std::filesystem::remove(privatePath, ec);
    if (publicCreated) std::filesystem::remove(publicPath, ec);
    if (error.empty()) error = "cannot write " + publicPath;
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
