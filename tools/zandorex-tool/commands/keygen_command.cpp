// keygen: the package signing key pair, for the build server that signs and the library build that checks.
#include "command_line.h"
#include "package_signing.h"
#include "tool.h"

namespace zx::tool {
namespace {

// Turns the --out prefix into a key pair on disk: the arguments are parsed, --help is answered,
// the prefix is checked, and GenerateKeyPair does the work, with its error text passed on to err.
constexpr char kHelp[] =
    "Makes an ECDSA P-256 key pair for signing update packages: PREFIX.key.pem, the private key\n"
    "(PKCS#8, readable by its owner only), and PREFIX.pub.pem, the public key to build the library\n"
    "with (ZANDOREX_PACKAGE_PUBLIC_KEY). Neither file may exist already. Keep the private key off\n"
    "the machines that install packages, and out of every source tree.\n"
    "\n"
    "Exit status: 0 written, 1 failed, 2 bad usage.\n";

}  // namespace

int KeygenCommand(const Args& args, std::ostream& out, std::ostream& err) {
  CommandLine line;
  std::string error;
  if (!ParseCommandLine(args, {{"--out"}, {}}, line, error)) return UsageError(err, "keygen", error);
  // Answered before --out is checked, so that --help alone prints the text instead of a usage
  // error.
  if (line.has("--help")) return WriteHelp(out, "keygen", kHelp);
  const std::string* prefix = line.value("--out");
  // The null test has to come before empty(), which would otherwise dereference a null pointer
  // when --out is absent.
  if (!line.positionals.empty() || prefix == nullptr || prefix->empty()) {
    return UsageError(err, "keygen", "needs --out PREFIX and nothing else");
  }
  if (!GenerateKeyPair(*prefix, error)) {
    err << "zandorex-tool keygen: " << error << "\n";
    return kExitFailed;
  }
  // The suffixes are appended to the prefix as it stands: --out build reports build.key.pem and
  // build.pub.pem.
  out << "wrote " << *prefix << ".key.pem (private, owner only) and " << *prefix << ".pub.pem\n";
  return kExitOk;
}

}  // namespace zx::tool
