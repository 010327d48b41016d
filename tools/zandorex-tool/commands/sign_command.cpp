// sign: fileinfo.sig for a packed folder, with a private key from keygen.
#include "command_line.h"
#include "invocation.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "package_signing.h"
#include "store_files.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

int Sign(const Invocation& run, std::ostream& out, std::ostream& err) {
  const CommandLine& line = run.line;
  std::string error;
  const std::string* key = line.value("--key");
  std::uint32_t version = 0;
  VersionOption(line, version, error);
  std::array<std::uint8_t, 16> keyConstant = kBuildManifestKey;
  if (const std::string* text = line.value("--manifest-key")) ParseKey(*text, keyConstant);

  const std::string folder = FolderWithSeparator(line.positionals[0]);
  if (!SignPackageFolder(folder, version, *key, keyConstant, error)) {
    err << "zandorex-tool sign: " << error << "\n";
    return kExitFailed;
  }
  out << "wrote " << folder << kSignatureFileName << ": package " << version << "\n";
  return kExitOk;
}

constexpr OptionRow kOptions[] = {
    kVersionOption,
    {"--key", "KEY.pem", "the private key (from keygen, or any unencrypted P-256 PEM key)", OptionUse::Required},
    {"--manifest-key", "HEX32", "manifest key constant (default: this build's key)", OptionUse::Optional, CheckKey},
};

}  // namespace

extern const CommandRow kSignCommand{
    "sign", Sign, kNeedsNothing, JsonReport::Messages, "DIR",
    "needs exactly one package folder DIR", nullptr, kOptions, "write DIR/fileinfo.sig",
    "Writes DIR/fileinfo.sig: the ECDSA P-256 signature, with the private key KEY.pem, of\n"
    "DIR/fileinfo.dat as the package of version V. A library built with the matching public key\n"
    "binds the package only in the folder of version V and only while fileinfo.dat is unchanged.\n"
    "Refuses a fileinfo.dat that does not decrypt as the manifest of version V.\n",
    "Exit status: 0 written, 1 refused or failed, 2 bad usage.\n"};

}  // namespace zx::tool
