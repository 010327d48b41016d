// keygen and sign: the package signing key pair, and fileinfo.sig for a packed folder.
#include "command_line.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "package_signing.h"
#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kKeygenHelp[] =
    "Usage: zandorex-tool keygen --out PREFIX\n"
    "\n"
    "Makes an ECDSA P-256 key pair for signing update packages: PREFIX.key.pem, the private key\n"
    "(PKCS#8, readable by its owner only), and PREFIX.pub.pem, the public key to build the library\n"
    "with (ZANDOREX_PACKAGE_PUBLIC_KEY). Neither file may exist already. Keep the private key off\n"
    "the machines that install packages, and out of every source tree.\n"
    "\n"
    "Exit status: 0 written, 1 failed, 2 bad usage.\n";

constexpr char kSignHelp[] =
    "Usage: zandorex-tool sign DIR --version V --key KEY.pem [--manifest-key HEX32]\n"
    "\n"
    "Writes DIR/fileinfo.sig: the ECDSA P-256 signature, with the private key KEY.pem, of\n"
    "DIR/fileinfo.dat as the package of version V. A library built with the matching public key\n"
    "binds the package only in the folder of version V and only while fileinfo.dat is unchanged.\n"
    "Refuses a fileinfo.dat that does not decrypt as the manifest of version V.\n"
    "\n"
    "  --version V            the package version, unsigned decimal\n"
    "  --key KEY.pem          the private key (from keygen)\n"
    "  --manifest-key HEX32   manifest key constant (default: this build's key)\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 bad usage.\n";

}  // namespace

int KeygenCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--out"}, {}}, line, error)) return UsageError(err, "keygen", error);
  if (line.has("--help")) return out << kKeygenHelp, kExitOk;
  const std::string* prefix = line.value("--out");
  if (!line.positionals.empty() || prefix == nullptr || prefix->empty()) {
    return UsageError(err, "keygen", "needs --out PREFIX and nothing else");
  }
  if (!GenerateKeyPair(*prefix, error)) {
    err << "zandorex-tool keygen: " << error << "\n";
    return kExitFailed;
  }
  out << "wrote " << *prefix << ".key.pem (private, owner only) and " << *prefix << ".pub.pem\n";
  return kExitOk;
}

int SignCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--version", "--key", "--manifest-key"}, {}}, line, error)) {
    return UsageError(err, "sign", error);
  }
  if (line.has("--help")) return out << kSignHelp, kExitOk;
  if (line.positionals.size() != 1) return UsageError(err, "sign", "needs exactly one package folder DIR");
  const std::string* key = line.value("--key");
  if (key == nullptr) return UsageError(err, "sign", "--key KEY.pem (the private key) is required");
  std::uint32_t version = 0;
  if (!VersionOption(line, version, error)) return UsageError(err, "sign", error);
  std::array<std::uint8_t, 16> keyConstant = kBuildManifestKey;
  if (const std::string* text = line.value("--manifest-key"); text != nullptr && !ParseKey(*text, keyConstant)) {
    return UsageError(err, "sign", "--manifest-key needs 32 hexadecimal digits, got \"" + *text + "\"");
  }

  const std::string folder = FolderWithSeparator(line.positionals[0]);
  if (!SignPackageFolder(folder, version, *key, keyConstant, error)) {
    err << "zandorex-tool sign: " << error << "\n";
    return kExitFailed;
  }
  out << "wrote " << folder << kSignatureFileName << ": package " << version << "\n";
  return kExitOk;
}

}  // namespace zx::tool
