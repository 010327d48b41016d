#include <string_view>

#include "tool.h"

namespace zx::tool {
namespace {

constexpr char kHelp[] =
    "Usage: zandorex-tool COMMAND [ARGS...]\n"
    "\n"
    "Produces and checks kernel update packages, and explains which kernel the library binds.\n"
    "\n"
    "  pack DIR --version V [--files NAME...]   write DIR/fileinfo.dat for package version V\n"
    "  inspect FILE --version V [--json]        decrypt and print a fileinfo.dat\n"
    "  verify DIR --version V                   verify a package folder, file by file\n"
    "  explain --host PATH                      Windows: which kernel the library would bind\n"
    "\n"
    "Every command takes --key HEX32 (default: this build's manifest key) and --help.\n"
    "Exit status: 0 success, 1 a failed check, 2 bad usage.\n";

}  // namespace

int RunTool(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << kHelp;
    return kExitUsage;
  }
  const std::string_view command = args[0];
  const Args rest(args.begin() + 1, args.end());
  if (command == "pack") return PackCommand(rest, out, err);
  if (command == "inspect") return InspectCommand(rest, out, err);
  if (command == "verify") return VerifyCommand(rest, out, err);
  if (command == "explain") return ExplainCommand(rest, out, err);
  if (command == "--help" || command == "-h" || command == "help") {
    out << kHelp;
    return kExitOk;
  }
  err << "zandorex-tool: unknown command '" << command << "'\n" << kHelp;
  return kExitUsage;
}

}  // namespace zx::tool
