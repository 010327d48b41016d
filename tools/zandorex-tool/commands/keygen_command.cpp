// keygen: the package signing key pair, for the build server that signs and the library build that checks.
#include "command_line.h"
#include "invocation.h"
#include "package_signing.h"
#include "exit_status.h"

namespace zx::tool {
namespace {

int Keygen(const Invocation& run, std::ostream& out, std::ostream& err) {
  std::string error;
  const std::string* prefix = run.line.value("--out");
  if (!GenerateKeyPair(*prefix, error)) {
    err << "zandorex-tool keygen: " << error << "\n";
    return kExitFailed;
  }
  out << "wrote " << *prefix << ".key.pem (private, owner only) and " << *prefix << ".pub.pem\n";
  return kExitOk;
}

bool CheckPrefix(std::string_view name, std::string_view value, std::string& error) {
  if (!value.empty()) return true;
  return error = std::string(name) + " needs a file name prefix", false;
}

constexpr OptionRow kOptions[] = {
    {"--out", "PREFIX", "the two files' names before .key.pem and .pub.pem", OptionUse::Required, CheckPrefix},
};

}  // namespace

extern const CommandRow kKeygenCommand{
    "keygen", Keygen, kNeedsNothing, JsonReport::Messages, "", "takes no positional arguments",
    nullptr, kOptions, "make a package signing key pair",
    "Makes an ECDSA P-256 key pair for signing update packages: PREFIX.key.pem, the private key\n"
    "(PKCS#8, readable by its owner only), and PREFIX.pub.pem, the public key to build the library\n"
    "with (ZANDOREX_PACKAGE_PUBLIC_KEY). Neither file may exist already. Keep the private key off\n"
    "the machines that install packages, and out of every source tree.\n",
    "Exit status: 0 written, 1 failed, 2 bad usage.\n"};

}  // namespace zx::tool
