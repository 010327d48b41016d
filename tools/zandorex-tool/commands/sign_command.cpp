// sign: fileinfo.sig for a packed folder, with a private key from keygen.
#include "command_line.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "package_signing.h"
#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kSignHelp[] =
    "Writes DIR/fileinfo.sig: the ECDSA P-256 signature, with the private key KEY.pem, of\n"
    "DIR/fileinfo.dat as the package of version V. A library built with the matching public key\n"
    "binds the package only in the folder of version V and only while fileinfo.dat is unchanged.\n"
    "Refuses a fileinfo.dat that does not decrypt as the manifest of version V.\n"
    "\n"
    "  --version V            the package version, unsigned decimal\n"
    "  --key KEY.pem          the private key (from keygen, or any unencrypted P-256 PEM key)\n"
    "  --manifest-key HEX32   manifest key constant (default: this build's key)\n"
    "\n"
    "Exit status: 0 written, 1 refused or failed, 2 bad usage.\n";

}  // namespace

int SignCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--version", "--key", "--manifest-key"}, {}}, line, error)) {
    return UsageError(err, "sign", error);
  }
  if (line.has("--help")) return WriteHelp(out, "sign", kSignHelp);
  if (line.positionals.size() != 1) return UsageError(err, "sign", "needs exactly one package folder DIR");
  const std::string* key = line.value("--key");
  if (key == nullptr) return UsageError(err, "sign", "--key KEY.pem (the private key) is required");
  std::uint32_t version = 0;
  if (!VersionOption(line, version, error)) return UsageError(err, "sign", error);
  // Starts as this build's key and is replaced only when --manifest-key is given. It must be the
  // constant the folder was packed with, or the manifest will not decrypt and signing is refused.
  std::array<std::uint8_t, 16> keyConstant = kBuildManifestKey;
  if (const std::string* text = line.value("--manifest-key"); text != nullptr && !ParseKey(*text, keyConstant)) {
    return UsageError(err, "sign", "--manifest-key needs 32 hexadecimal digits, got \"" + *text + "\"");
  }

  // The separator matters because file names are appended to the folder by plain concatenation,
  // here and in SignPackageFolder.
  const std::string folder = FolderWithSeparator(line.positionals[0]);
  if (!SignPackageFolder(folder, version, *key, keyConstant, error)) {
    err << "zandorex-tool sign: " << error << "\n";
    return kExitFailed;
  }
  out << "wrote " << folder << kSignatureFileName << ": package " << version << "\n";
  return kExitOk;
}

}  // namespace zx::tool
