#include <span>
#include <string_view>
#include <vector>

#include "code_page_option.h"
#include "manifest_key.h"
#include "package_signature.h"
#include "report_json.h"
#include "report_text.h"
#include "sha256.h"
#include "tool.h"
#include "version_info.h"

namespace zx::tool {
namespace {

constexpr char kHelp[] =
    "Usage: zandorex-tool COMMAND [ARGS...]\n"
    "\n"
    "Produces, checks and installs kernel update packages, and explains which kernel the library\n"
    "binds.\n"
    "\n"
    "  pack DIR --version V [--files NAME...] [--sign KEY.pem]\n"
    "                                           write DIR/fileinfo.dat for package version V\n"
    "  inspect FILE --version V [--json]        decrypt and print a fileinfo.dat\n"
    "  verify DIR --version V [--json]          verify a package folder, file by file\n"
    "  keygen --out PREFIX                      make a package signing key pair (build server)\n"
    "  sign DIR --version V --key KEY.pem       write DIR/fileinfo.sig (build server)\n"
    "  explain (--host PATH | --origin N) [--json]\n"
    "                                           which kernel the library would bind\n"
    "  install PKG --version V (--host EXE | --origin N) [--replace] [--dry-run] [--json]\n"
    "                                           install a package in the kernel store and use it\n"
    "  remove V [--force] [--json]              delete package V from the kernel store\n"
    "  prune [--json]                           delete every package but the configured one\n"
    "  status [--json]                          settings, packages and leftovers of the store\n"
    "\n"
    "Every command takes --help; those that read manifests take --key HEX32 (default: this build's\n"
    "manifest key). The store commands take --store DIR (required where there is no user store).\n"
    "inspect, verify, status and install take --public-key PUB.pem to check fileinfo.sig.\n"
    "--json reports follow one schema (\"schema\": 1), failures included; --version names this build.\n"
    "Exit status: 0 success, 1 a failed check, 2 bad usage.\n";

using Command = int (*)(const Args&, std::ostream&, std::ostream&);
struct CommandEntry {
  std::string_view name;
  Command run;
  JsonReport json;
};
constexpr CommandEntry kCommands[] = {
    {"pack", PackCommand, JsonReport::Messages},       {"inspect", InspectCommand, JsonReport::Own},
    {"verify", VerifyCommand, JsonReport::Own},        {"explain", ExplainCommand, JsonReport::Own},
    {"install", InstallCommand, JsonReport::Messages}, {"remove", RemoveCommand, JsonReport::Messages},
    {"prune", PruneCommand, JsonReport::Messages},     {"status", StatusCommand, JsonReport::Own},
    {"keygen", KeygenCommand, JsonReport::Messages},   {"sign", SignCommand, JsonReport::Messages},
};

std::string Fingerprint(std::span<const std::uint8_t> bytes) { return "sha256 " + Hex(Sha256(bytes)); }

}  // namespace

std::string PublicKeyFingerprint(const PackagePublicKey& key) {
  // Over the DER public key, as `openssl pkey -pubin -outform DER | sha256sum` computes it.
  std::vector<std::uint8_t> spki(std::begin(kP256SpkiPrefix), std::end(kP256SpkiPrefix));
  spki.insert(spki.end(), key.begin(), key.end());
  return Fingerprint(spki);
}

std::string VersionText() {
  std::string text = std::string("zandorex-tool ") + ZX_PRODUCT_VERSION_TEXT + "\n";
  text += std::string("commit: ") + (ZX_COMMIT_TEXT[0] ? ZX_COMMIT_TEXT : "unknown (not built from git)") + "\n";
  text += "manifest key: " + Fingerprint(kBuildManifestKey) + "\n";
  if (const PackageSigning* signing = BuiltInPackageSigning()) {
    text += "package signing key: " + PublicKeyFingerprint(signing->key) + "\n";
  } else {
    text += "package signing key: none (this build accepts unsigned packages)\n";
  }
  return text;
}

int RunTool(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kHelp;
    return kExitUsage;
  }
  ResetCodePage();  // a code page chosen for one command never carries into the next
  const std::string_view command = args[0];
  const Args rest(args.begin() + 1, args.end());
  for (const CommandEntry& c : kCommands) {
    if (command != c.name) continue;
    return WantsJson(rest) ? RunJsonCommand(c.run, c.name, c.json, rest, out, err) : c.run(rest, out, err);
  }
  if (command == "--version") {
    out << VersionText();
    return kExitOk;
  }
  if (command == "--help" || command == "-h" || command == "help") {
    out << kHelp;
    return kExitOk;
  }
  err << "zandorex-tool: unknown command '" << command << "'\n" << kHelp;
  return kExitUsage;
}

}  // namespace zx::tool
