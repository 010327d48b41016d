#include <string_view>

#include "code_page_option.h"
#include "tool.h"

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
    "  verify DIR --version V                   verify a package folder, file by file\n"
    "  keygen --out PREFIX                      make a package signing key pair (build server)\n"
    "  sign DIR --version V --key KEY.pem       write DIR/fileinfo.sig (build server)\n"
    "  explain --host PATH                      Windows: which kernel the library would bind\n"
    "  install PKG --version V (--host EXE | --origin N) [--replace]\n"
    "                                           install a package in the kernel store and use it\n"
    "  remove V [--force]                       delete package V from the kernel store\n"
    "  prune                                    delete every package but the configured one\n"
    "  status [--json]                          settings, packages and leftovers of the store\n"
    "\n"
    "Every command takes --help; those that read manifests take --key HEX32 (default: this build's\n"
    "manifest key). The store commands take --store DIR (required where there is no user store).\n"
    "inspect, verify, status and install take --public-key PUB.pem to check fileinfo.sig.\n"
    "Exit status: 0 success, 1 a failed check, 2 bad usage.\n";

}  // namespace

int RunTool(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kHelp;
    return kExitUsage;
  }
  ResetCodePage();  // a code page chosen for one command never carries into the next
  const std::string_view command = args[0];
  const Args rest(args.begin() + 1, args.end());
  if (command == "pack") return PackCommand(rest, out, err);
  if (command == "inspect") return InspectCommand(rest, out, err);
  if (command == "verify") return VerifyCommand(rest, out, err);
  if (command == "explain") return ExplainCommand(rest, out, err);
  if (command == "install") return InstallCommand(rest, out, err);
  if (command == "remove") return RemoveCommand(rest, out, err);
  if (command == "prune") return PruneCommand(rest, out, err);
  if (command == "status") return StatusCommand(rest, out, err);
  if (command == "keygen") return KeygenCommand(rest, out, err);
  if (command == "sign") return SignCommand(rest, out, err);
  if (command == "--help" || command == "-h" || command == "help") {
    out << kHelp;
    return kExitOk;
  }
  err << "zandorex-tool: unknown command '" << command << "'\n" << kHelp;
  return kExitUsage;
}

}  // namespace zx::tool
